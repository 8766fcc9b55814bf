// The simulated table behind the Windows file binding: handles of the
// simulated opens are values no real handle takes (real ones are
// multiples of four), and each outcome the last error Windows gives for
// it.
#include <cstring>

#include "binding.hpp"
#include "platform/win32/file_syscalls.hpp"
#include "platform/win32/windows_api.hpp"

namespace jq::sim {

namespace {

// A simulated handle is kFirstHandle + 4 * open, so it is 3 modulo 4. Open 2 becomes kFirstHandle
// + 8, and open_of maps it back by subtracting and dividing by four.
constexpr std::uintptr_t kFirstHandle = 0x7E000003u;

// Set by the Binding constructor and cleared by its destructor. Every call on a simulated handle
// goes through it, so such calls must be made only while a Binding lives.
Gate* g_gate = nullptr;

const platform::win32::FileSyscalls& real() { return platform::win32::real_file_syscalls(); }

bool simulated(void* h) {
  const auto value = reinterpret_cast<std::uintptr_t>(h);
  // Any other handle, INVALID_HANDLE_VALUE included, goes to the real syscalls.
  return h != INVALID_HANDLE_VALUE && value >= kFirstHandle && value % 4 == 3;
}
int open_of(void* h) { return static_cast<int>((reinterpret_cast<std::uintptr_t>(h) - kFirstHandle) / 4); }
void* handle_of(int open) { return reinterpret_cast<void*>(kFirstHandle + 4 * static_cast<std::uintptr_t>(open)); }

// The call's result as the Windows call returns it: 0 and the last error
// on failure.
int answer(const Result& r) {
  switch (r.outcome) {
    case Outcome::ok: return 1;
    case Outcome::refused: SetLastError(ERROR_LOCK_VIOLATION); return 0;
    case Outcome::not_locked: SetLastError(ERROR_NOT_LOCKED); return 0;
    // Only the disk_full fault gives ERROR_DISK_FULL. Any other fault, or a failure with no fault
    // such as an unknown open, gives ERROR_WRITE_FAULT.
    case Outcome::failed: SetLastError(r.fault == Fault::disk_full ? ERROR_DISK_FULL : ERROR_WRITE_FAULT); return 0;
  }
  return 0;
}

Result on_table(CallKind kind, void* h, std::uint64_t offset = 0, std::uint64_t length = 0) {
  return g_gate->call(Call(kind, open_of(h), offset, length));
}

void* sim_open(const char* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
               std::uint32_t flags) {
  // Only paths that names_the_table accepts reach the simulated table.
  if (!names_the_table(path)) return real().open(path, access, share, disposition, flags);
  Call c(CallKind::open, 0);
  // A share mode of 0 shares nothing, so the simulated open is made exclusive.
  c.exclusive = share == 0;
  const Result r = g_gate->call(c);
  // A refused open is reported as a sharing violation, not the lock violation that answer would
  // set.
  if (r.outcome == Outcome::refused) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  return answer(r) ? handle_of(r.open) : INVALID_HANDLE_VALUE;
}

int sim_close(void* h) { return simulated(h) ? answer(on_table(CallKind::close, h)) : real().close(h); }

int sim_read(void* h, void* buffer, std::uint32_t length, std::uint32_t* done, std::uint64_t offset) {
  if (!simulated(h)) return real().read(h, buffer, length, done, offset);
  const Result r = on_table(CallKind::read, h, offset, length);
  // The read is limited to length bytes, so the buffer needs room for length bytes; a read at or
  // past the end copies nothing.
  std::memcpy(buffer, r.bytes.data(), r.bytes.size());
  *done = static_cast<std::uint32_t>(r.bytes.size());
  return answer(r);
}

int sim_write(void* h, const void* buffer, std::uint32_t length, std::uint32_t* done, std::uint64_t offset) {
  if (!simulated(h)) return real().write(h, buffer, length, done, offset);
  Call c(CallKind::write, open_of(h), offset, length);
  c.bytes.assign(static_cast<const char*>(buffer), length);
  const Result r = g_gate->call(c);
  *done = static_cast<std::uint32_t>(r.value);
  return answer(r);
}

int sim_size(void* h, std::uint64_t* bytes) {
  if (!simulated(h)) return real().size(h, bytes);
  const Result r = on_table(CallKind::size, h);
  // On failure *bytes is left untouched.
  if (r.outcome == Outcome::ok) *bytes = r.value;
  return answer(r);
}

int sim_truncate(void* h, std::uint64_t length) {
  return simulated(h) ? answer(on_table(CallKind::truncate, h, length)) : real().truncate(h, length);
}

int sim_commit(void* h) { return simulated(h) ? answer(on_table(CallKind::commit, h)) : real().commit(h); }

int sim_lock(void* h, std::uint32_t flags, std::uint64_t offset, std::uint64_t length) {
  if (!simulated(h)) return real().lock(h, flags, offset, length);
  Call c(CallKind::lock, open_of(h), offset, length);
  c.exclusive = (flags & LOCKFILE_EXCLUSIVE_LOCK) != 0;
  // Without LOCKFILE_FAIL_IMMEDIATELY the call is marked as waiting, and SimulatedFile::can_run
  // uses that mark to hold it back while it conflicts.
  c.wait = (flags & LOCKFILE_FAIL_IMMEDIATELY) == 0;
  return answer(g_gate->call(c));
}

int sim_unlock(void* h, std::uint64_t offset, std::uint64_t length) {
  return simulated(h) ? answer(on_table(CallKind::unlock, h, offset, length)) : real().unlock(h, offset, length);
}

// Aggregate initialization fills the members of FileSyscalls in their declaration order.
constexpr platform::win32::FileSyscalls kSimulated{sim_open,     sim_close,  sim_read, sim_write, sim_size,
                                                   sim_truncate, sim_commit, sim_lock, sim_unlock};

}  // namespace

Binding::Binding(Gate& gate) {
  g_gate = &gate;
  // Replaces the process-wide syscall table for the lifetime of the Binding; the destructor puts
  // the real one back.
  platform::win32::file_syscalls() = kSimulated;
}

Binding::~Binding() {
  platform::win32::file_syscalls() = platform::win32::real_file_syscalls();
  g_gate = nullptr;
}

Flavour Binding::flavour() { return Flavour::windows; }

}  // namespace jq::sim
