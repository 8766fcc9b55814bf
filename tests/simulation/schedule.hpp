// Who acts next in a run. At each point where the program under test is
// about to make a call on the table, the run asks a Chooser which
// workstation goes first; the program's call waits until it is chosen.
// - Exploration: every interleaving, by depth-first search over the
//   choices, replaying the run from its start for each. Two orders that
//   differ only by swapping adjacent calls that cannot affect each other
//   (a read and a lock of other bytes) end alike, so only one of them is
//   run (sleep sets: a workstation that was tried at a point sleeps in the
//   branches after it until a call that depends on its own is made).
// - RandomChooser: one schedule drawn from a seed.
// - ReplayChooser: the choices of a run noted earlier, made again.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "simulated_file.hpp"

namespace jq::sim {

// A workstation's next call, and whether it can be made now (a waiting lock
// that others hold cannot).
struct Pending {
  int workstation = 0;
  Call call;
  bool enabled = true;
};

// What a call touches, to tell whether two calls of different workstations
// can give another result in the other order.
struct Footprint {
  // Windows share modes: an exclusive open, and the close of one, depend
  // on every other open and close (POSIX has no share modes: the byte that
  // stands for them is locked by a call of its own).
  bool opens = false;
  bool exclusive = false;
  bool size_read = false;
  bool size_write = false;
  bool data_write = false;
  std::uint64_t data_offset = 0;
  std::uint64_t data_length = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> locks;  // ranges a lock call tests or changes
};

Footprint footprint_of(const Call& call, const SimulatedFile& file);
bool dependent(const Footprint& a, const Footprint& b);

class Chooser {
 public:
  virtual ~Chooser() = default;
  // One of the enabled workstations of `pending`.
  virtual int choose(const std::vector<Pending>& pending, const SimulatedFile& file) = 0;
};

class Exploration final : public Chooser {
 public:
  // Without the reduction every interleaving is run, also those that only
  // swap independent calls: for showing that the reduction loses none.
  explicit Exploration(bool reduce = true) : reduce_(reduce) {}
  int choose(const std::vector<Pending>& pending, const SimulatedFile& file) override;
  // After a run: sets up the next one. False when every interleaving has
  // been run.
  bool next_run();

 private:
  struct Node {
    std::vector<int> enabled;
    std::vector<std::optional<Footprint>> footprints;  // by workstation
    std::vector<int> sleep;
    std::vector<int> done;
    int chosen = 0;
  };

  bool reduce_;
  std::vector<Node> stack_;
  std::size_t depth_ = 0;
};

class RandomChooser final : public Chooser {
 public:
  explicit RandomChooser(std::uint64_t seed);
  int choose(const std::vector<Pending>& pending, const SimulatedFile& file) override;

 private:
  std::mt19937_64 random_;
  // How often another workstation goes before the program's call, out of
  // 1000: drawn per seed, so that some runs let the others act at almost
  // every call and some only now and then.
  std::uint64_t others_first_;
};

class ReplayChooser final : public Chooser {
 public:
  explicit ReplayChooser(std::vector<int> choices) : choices_(std::move(choices)) {}
  int choose(const std::vector<Pending>& pending, const SimulatedFile& file) override;

 private:
  std::vector<int> choices_;
  std::size_t next_ = 0;
};

// Choices as text and back: "0*12.1.0*3" (workstation, times).
std::string choices_text(const std::vector<int>& choices);
std::optional<std::vector<int>> choices_from_text(const std::string& text);

}  // namespace jq::sim
