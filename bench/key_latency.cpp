// How fast a key typed during INKEY(5) is returned: a key is written into
// a pseudo-terminal at a random moment while INKEY waits, and the time
// from the write to INKEY's return is measured. The baseline, in the same
// run, is the least any reader can do: poll() and read() on the same
// pseudo-terminal. Reports the medians and their difference.
//
//   build/bench/bench_key_latency [samples]
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "console/console.hpp"
#include "console/keyboard.hpp"
#include "console/posix/terminal_device.hpp"
#include "runtime/settings.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Writes one key after a random pause and notes when.
class Typist {
 public:
  explicit Typist(int master) : master_(master) {}
  Clock::time_point type_after_random_pause(char key) {
    std::uniform_int_distribution<int> pause(2, 25);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random_)));
    Clock::time_point at = Clock::now();
    ssize_t written = write(master_, &key, 1);
    (void)written;
    return at;
  }

 private:
  int master_;
  std::mt19937 random_{42};
};

std::vector<double> measure(int samples, int master, const std::function<int()>& wait_for_key) {
  Typist typist(master);
  std::vector<double> latencies;
  for (int i = 0; i < samples; ++i) {
    std::atomic<Clock::time_point> typed{};
    std::thread writer([&] { typed = typist.type_after_random_pause('k'); });
    int code = wait_for_key();
    Clock::time_point returned = Clock::now();
    writer.join();
    if (code != 'k') {
      std::fprintf(stderr, "sample %d: got key %d\n", i, code);
      continue;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(returned - typed.load()).count());
  }
  return latencies;
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : 200;
  int master = -1;
  int slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  setenv("TERM", "xterm-256color", 1);
  // The terminal's output is drained so that drawing never blocks.
  std::atomic<bool> stop{false};
  std::thread drain([&] {
    char buffer[4096];
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        ssize_t n = read(master, buffer, sizeof buffer);
        (void)n;
      }
    }
  });

  // Baseline: poll() and read() on the raw pseudo-terminal.
  int raw_slave = dup(slave);
  termios raw{};
  tcgetattr(raw_slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(raw_slave, TCSANOW, &raw);
  std::vector<double> baseline = measure(samples, master, [&] {
    pollfd p{raw_slave, POLLIN, 0};
    poll(&p, 1, 5000);
    char c = 0;
    ssize_t n = read(raw_slave, &c, 1);
    return n == 1 ? static_cast<int>(c) : 0;
  });
  close(raw_slave);

  jq::create_settings();
  jq::start_console(std::make_unique<jq::PosixTerminalDevice>(slave));
  std::vector<double> inkey =
      measure(samples, master, [] { return static_cast<int>(jq::INKEY(jq::args(5)).as_int64()); });
  jq::stop_console();
  stop = true;
  drain.join();

  if (baseline.empty() || inkey.empty()) return 1;
  const double base = median(baseline);
  const double ours = median(inkey);
  std::printf("samples: %zu\n", inkey.size());
  std::printf("poll()+read() baseline: median %.3f ms, 95th %.3f ms\n", base, percentile(baseline, 0.95));
  std::printf("INKEY(5):               median %.3f ms, 95th %.3f ms\n", ours, percentile(inkey, 0.95));
  std::printf("median over baseline: %+.3f ms (ratio %.2f); target: median under 5 ms\n", ours - base,
              base > 0 ? ours / base : 0.0);
  return ours < 5.0 ? 0 : 1;
}
