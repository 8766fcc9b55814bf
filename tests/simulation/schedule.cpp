/*
 * Decides who acts next at each point of a run, and writes and reads the choices made. Exploration
 * keeps a stack of Nodes, one per point of the current run. choose replays the stack's choices
 * while depth_ is below its size and pushes new nodes beyond it. next_run marks the last node's
 * choice as done, then moves back to the deepest node that still has a workstation neither done
 * nor asleep. footprint_of and dependent tell which calls commute, for the sleep sets.
 * RandomChooser and ReplayChooser give single schedules, which choices_text and choices_from_text
 * write as runs of equal choices.
 */
#include "schedule.hpp"

#include <algorithm>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace jq::sim {

namespace {

bool contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<int> enabled_of(const std::vector<Pending>& pending) {
  std::vector<int> enabled;
  for (const Pending& p : pending) {
    if (p.enabled) enabled.push_back(p.workstation);
  }
  return enabled;
}

}  // namespace

Footprint footprint_of(const Call& call, const SimulatedFile& file) {
  Footprint f;
  const std::uint64_t size = file.bytes().size();
  switch (call.kind) {
    case CallKind::open:
      // Opens touch one another only under Windows share modes; on POSIX an open has an empty
      // footprint.
      f.opens = file.flavour() == Flavour::windows;
      f.exclusive = call.exclusive;
      break;
    case CallKind::close:
      f.opens = file.flavour() == Flavour::windows;
      // A close lets go of every lock its open holds, so its footprint covers each of those
      // ranges.
      f.exclusive = file.opened_exclusively(call.open);
      for (const HeldLock& held : file.locks()) {
        if (held.open == call.open) f.locks.emplace_back(held.offset, held.length);
      }
      break;
    case CallKind::read:
      f.data_offset = call.offset;
      f.data_length = call.length;
      // A read past the end depends on the size: reading 20 bytes at offset 90 of a 100-byte file
      // reads the size.
      f.size_read = call.offset + call.length > size;
      break;
    case CallKind::write:
      f.data_offset = call.offset;
      f.data_length = call.length;
      f.data_write = true;
      f.size_write = call.offset + call.length > size;
      break;
    case CallKind::size: f.size_read = true; break;
    case CallKind::truncate:
      f.size_write = true;
      f.data_write = true;
      f.data_offset = std::min(call.offset, size);
      // A truncate changes every byte from the new end, or from the old end if the file grows.
      // This length stands for all the bytes after that point.
      f.data_length = std::numeric_limits<std::uint64_t>::max() / 2;
      break;
    case CallKind::commit: break;
    case CallKind::lock:
    case CallKind::unlock: f.locks.emplace_back(call.offset, call.length); break;
  }
  return f;
}

bool dependent(const Footprint& a, const Footprint& b) {
  // Two opens or closes conflict only when one of them is exclusive.
  if (a.opens && b.opens && (a.exclusive || b.exclusive)) return true;
  // A size change depends on any size read or change; two size reads do not depend on each other.
  if ((a.size_write && (b.size_read || b.size_write)) || (b.size_write && a.size_read)) return true;
  // Data ranges depend only when at least one is written and both are nonempty and overlap; two
  // reads of the same bytes are independent.
  if ((a.data_write || b.data_write) && a.data_length > 0 && b.data_length > 0 &&
      overlaps(a.data_offset, a.data_length, b.data_offset, b.data_length)) {
    return true;
  }
  // Any overlap of lock ranges counts as dependent, even between two shared locks.
  for (const auto& [offset, length] : a.locks) {
    for (const auto& [other_offset, other_length] : b.locks) {
      if (overlaps(offset, length, other_offset, other_length)) return true;
    }
  }
  return false;
}

int Exploration::choose(const std::vector<Pending>& pending, const SimulatedFile& file) {
  const std::vector<int> enabled = enabled_of(pending);
  // A new run first replays the path that next_run left on the stack, one node per call.
  if (depth_ < stack_.size()) {
    const Node& replayed = stack_[depth_++];
    // The same choices must lead to the same point: a run that does not is
    // not deterministic, and the search would be meaningless.
    if (replayed.enabled != enabled) throw std::logic_error("a replayed run took another course");
    return replayed.chosen;
  }
  Node node;
  node.enabled = enabled;
  for (const Pending& p : pending) {
    // Footprints are indexed by workstation number. Workstations without a pending call here stay
    // nullopt.
    if (node.footprints.size() <= static_cast<std::size_t>(p.workstation)) node.footprints.resize(p.workstation + 1);
    node.footprints[static_cast<std::size_t>(p.workstation)] = footprint_of(p.call, file);
  }
  // Example: at the parent point workstation 1 was tried before, and now 0 was chosen. If 1's read
  // of record 2 does not depend on 0's lock of record 3, then 1 sleeps here, so "0 then 1" is not
  // run after "1 then 0".
  if (reduce_ && !stack_.empty()) {
    // What slept at the point before, and what was tried there before this
    // branch, sleeps here too unless the call just made depends on it.
    const Node& parent = stack_.back();
    const Footprint& made = *parent.footprints[static_cast<std::size_t>(parent.chosen)];
    std::vector<int> candidates = parent.sleep;
    candidates.insert(candidates.end(), parent.done.begin(), parent.done.end());
    for (int w : candidates) {
      if (w == parent.chosen || contains(node.sleep, w)) continue;
      const auto& fp = parent.footprints[static_cast<std::size_t>(w)];
      // fp is empty for a workstation that had no pending call at the parent.
      if (fp && !dependent(*fp, made)) node.sleep.push_back(w);
    }
  }
  node.chosen = -1;
  // Takes the first enabled workstation, in pending order, that is not asleep.
  for (int w : enabled) {
    if (!contains(node.sleep, w)) {
      node.chosen = w;
      break;
    }
  }
  if (node.chosen < 0) {
    // Every order from here was run in another branch: finish this run
    // one way, with nothing left to try at its points.
    node.chosen = enabled.front();
    // With every workstation done, next_run finds nothing left here and pops this node.
    node.done = enabled;
  }
  stack_.push_back(node);
  ++depth_;
  return node.chosen;
}

bool Exploration::next_run() {
  // The next run replays from the root.
  depth_ = 0;
  while (!stack_.empty()) {
    Node& node = stack_.back();
    // The choice just run is marked done before a sibling is looked for.
    if (!contains(node.done, node.chosen)) node.done.push_back(node.chosen);
    for (int w : node.enabled) {
      if (!contains(node.done, w) && !contains(node.sleep, w)) {
        node.chosen = w;
        return true;
      }
    }
    // An exhausted node is popped, moving the search back to an earlier point; an empty stack
    // means every interleaving has run.
    stack_.pop_back();
  }
  return false;
}

RandomChooser::RandomChooser(std::uint64_t seed) : random_(seed) {
  // others_first_ is 30, 150 or 500 out of 1000, so others go first at about 3%, 15% or 50% of the
  // points where the program could go.
  static const std::uint64_t kOthersFirst[] = {30, 150, 500};
  others_first_ = kOthersFirst[random_() % 3];
}

int RandomChooser::choose(const std::vector<Pending>& pending, const SimulatedFile&) {
  const std::vector<int> enabled = enabled_of(pending);
  std::vector<int> others;
  for (int w : enabled) {
    if (w != 0) others.push_back(w);
  }
  const bool program_enabled = others.size() < enabled.size();
  // The program goes when no other is enabled, or when it is enabled and the draw is at least
  // others_first_: with 150 that is draws 150 to 999, 85%. Otherwise a random other workstation
  // goes.
  if (others.empty() || (program_enabled && random_() % 1000 >= others_first_)) return 0;
  return others[random_() % others.size()];
}

int ReplayChooser::choose(const std::vector<Pending>& pending, const SimulatedFile&) {
  const std::vector<int> enabled = enabled_of(pending);
  // Throws when the choices run out or name a workstation that is not enabled at this point.
  if (next_ >= choices_.size() || !contains(enabled, choices_[next_])) {
    throw std::logic_error("the schedule does not fit this office");
  }
  return choices_[next_++];
}

std::string choices_text(const std::vector<int>& choices) {
  std::string text;
  // Equal neighbours are joined: [0,0,0,1,0] becomes "0*3.1.0".
  for (std::size_t i = 0; i < choices.size();) {
    std::size_t j = i;
    while (j < choices.size() && choices[j] == choices[i]) ++j;
    if (!text.empty()) text += '.';
    text += std::to_string(choices[i]);
    if (j - i > 1) text += '*' + std::to_string(j - i);
    i = j;
  }
  return text;
}

std::optional<std::vector<int>> choices_from_text(const std::string& text) {
  std::vector<int> choices;
  std::istringstream words(text);
  std::string word;
  while (std::getline(words, word, '.')) {
    const std::size_t star = word.find('*');
    try {
      const int workstation = std::stoi(word.substr(0, star));
      // "0*12" adds twelve 0s and a word without '*' adds one. A word that is not a number makes
      // stoi throw, which gives nullopt.
      const int times = star == std::string::npos ? 1 : std::stoi(word.substr(star + 1));
      choices.insert(choices.end(), static_cast<std::size_t>(times), workstation);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return choices;
}

}  // namespace jq::sim
