// The simulated table behind the POSIX file binding: descriptors of the
// simulated opens lie far above any the process gets, fcntl's lock
// requests become lock calls, and each outcome the errno the kernel
// gives for it.
#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "binding.hpp"
#include "platform/posix/file_syscalls.hpp"

namespace jq::sim {

namespace {

// Simulated opens get descriptors from 1 << 20 (1048576) up: open n becomes descriptor 1048576 +
// n, and open_of subtracts it again.
constexpr int kFirstDescriptor = 1 << 20;

// Set only while a Binding lives. Every sim_ function that reaches the table calls through it.
Gate* g_gate = nullptr;

const platform::posix::FileSyscalls& real() { return platform::posix::real_file_syscalls(); }

bool simulated(int fd) { return fd >= kFirstDescriptor; }
int open_of(int fd) { return fd - kFirstDescriptor; }

// The call's result as the system call returns it: -1 and errno on failure.
long answer(const Result& r, long success) {
  // The outcomes map to the errno a lock or I/O call gives. A refused call gives EAGAIN, as a
  // conflicting non-waiting fcntl lock does. Not locked gives EINVAL, and a failure gives ENOSPC
  // for a full disk or EIO for any other fault.
  switch (r.outcome) {
    case Outcome::ok: return success;
    case Outcome::refused: errno = EAGAIN; return -1;
    case Outcome::not_locked: errno = EINVAL; return -1;
    case Outcome::failed: errno = r.fault == Fault::disk_full ? ENOSPC : EIO; return -1;
  }
  return -1;
}

Result on_table(CallKind kind, int fd, std::uint64_t offset = 0, std::uint64_t length = 0) {
  return g_gate->call(Call(kind, open_of(fd), offset, length));
}

int sim_open(const char* path, int flags, unsigned mode) {
  // Only the table's path is simulated; every other path goes to the real open.
  if (!names_the_table(path)) return real().open(path, flags, mode);
  const Result r = g_gate->call(Call(CallKind::open, 0));
  return static_cast<int>(answer(r, kFirstDescriptor + r.open));
}

int sim_close(int fd) {
  if (!simulated(fd)) return real().close(fd);
  return static_cast<int>(answer(on_table(CallKind::close, fd), 0));
}

long sim_pread(int fd, void* buffer, std::size_t length, std::int64_t offset) {
  if (!simulated(fd)) return real().pread(fd, buffer, length, offset);
  const Result r = on_table(CallKind::read, fd, static_cast<std::uint64_t>(offset), length);
  // The count returned is the number of bytes the simulated read gave, so a read past the end
  // returns fewer than `length`.
  std::memcpy(buffer, r.bytes.data(), r.bytes.size());
  return answer(r, static_cast<long>(r.bytes.size()));
}

long sim_pwrite(int fd, const void* buffer, std::size_t length, std::int64_t offset) {
  if (!simulated(fd)) return real().pwrite(fd, buffer, length, offset);
  Call c(CallKind::write, open_of(fd), static_cast<std::uint64_t>(offset), length);
  c.bytes.assign(static_cast<const char*>(buffer), length);
  const Result r = g_gate->call(c);
  // The count is r.value, so a write may report fewer bytes than it was given.
  return answer(r, static_cast<long>(r.value));
}

int sim_file_size(int fd, std::int64_t* bytes) {
  if (!simulated(fd)) return real().file_size(fd, bytes);
  const Result r = on_table(CallKind::size, fd);
  // *bytes is written only on success and is left as it was on failure.
  if (r.outcome == Outcome::ok) *bytes = static_cast<std::int64_t>(r.value);
  return static_cast<int>(answer(r, 0));
}

int sim_ftruncate(int fd, std::int64_t length) {
  if (!simulated(fd)) return real().ftruncate(fd, length);
  return static_cast<int>(answer(on_table(CallKind::truncate, fd, static_cast<std::uint64_t>(length)), 0));
}

int sim_fsync(int fd) {
  if (!simulated(fd)) return real().fsync(fd);
  return static_cast<int>(answer(on_table(CallKind::commit, fd), 0));
}

int sim_lock(int fd, int command, void* request) {
  if (!simulated(fd)) return real().lock(fd, command, request);
  const auto* r = static_cast<const struct flock*>(request);
  // F_UNLCK becomes an unlock and every other type becomes a lock, with the range taken from
  // l_start and l_len as they stand.
  Call c(r->l_type == F_UNLCK ? CallKind::unlock : CallKind::lock, open_of(fd), static_cast<std::uint64_t>(r->l_start),
         static_cast<std::uint64_t>(r->l_len));
  c.exclusive = r->l_type == F_WRLCK;
  // Only F_OFD_SETLKW waits; any other command is a lock that is refused at once on conflict.
  c.wait = command == F_OFD_SETLKW;
  return static_cast<int>(answer(g_gate->call(c), 0));
}

// Aggregate initialisation is positional, so the order must follow FileSyscalls' member order.
constexpr platform::posix::FileSyscalls kSimulated{sim_open,      sim_close,     sim_pread, sim_pwrite,
                                                   sim_file_size, sim_ftruncate, sim_fsync, sim_lock};

}  // namespace

Binding::Binding(Gate& gate) {
  g_gate = &gate;
  // From here until the destructor, every file call the job makes through file_syscalls() goes to
  // the sim_ functions.
  platform::posix::file_syscalls() = kSimulated;
}

Binding::~Binding() {
  platform::posix::file_syscalls() = platform::posix::real_file_syscalls();
  g_gate = nullptr;
}

Flavour Binding::flavour() { return Flavour::posix; }

}  // namespace jq::sim
