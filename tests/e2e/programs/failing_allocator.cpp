// A test-only program: the real process entry, start-up and shutdown, with
// an entry procedure that does nothing, under an allocator that makes
// allocations fail. JQ_FAIL_ALLOCATION=N fails the Nth allocation of the
// process (counting from its very start, before main); JQ_FAIL_FROM=N
// fails the Nth and every one after it. Unset or 0: none fails. It writes
// "main" on standard error as main begins, without allocating, so a test
// can tell a failure of its own from one of the loader.
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "process/entry.hpp"

namespace {

struct FailureRule {
  unsigned long only = 0;
  unsigned long from = 0;
};

unsigned long from_environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::strtoul(value, nullptr, 10);
}

// Read at the first allocation: getenv allocates nothing.
const FailureRule& rule() {
  static const FailureRule read{from_environment("JQ_FAIL_ALLOCATION"), from_environment("JQ_FAIL_FROM")};
  return read;
}

unsigned long g_count = 0;

bool fails(unsigned long n) { return n == rule().only || (rule().from != 0 && n >= rule().from); }

// What the library's operator new does, with the failures above: each
// failed attempt goes to the new-handler, which frees memory or ends the
// process; without one, bad_alloc.
void* allocate(std::size_t size) {
  for (;;) {
    if (!fails(++g_count)) {
      if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate_nothrow(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_nothrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_nothrow(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  constexpr char kMark[] = "main\n";
  if (::write(2, kMark, sizeof kMark - 1) < 0) return 2;
  jq::run_process(argc, argv, [](const std::vector<std::string>&) {});
}
