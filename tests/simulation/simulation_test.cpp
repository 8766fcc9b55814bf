// The job's own code in a simulated office: every interleaving of its
// calls on the table with those of one other workstation at a time,
// seeded random schedules with several, a fault at every call of its
// pass, each run judged from its history by the checker. A failing run
// prints its key and history; JQ_SIMULATION_REPLAY=<key> runs it again
// alone (see README.md beside this file).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "checker.hpp"
#include "office.hpp"

namespace jq::sim {
namespace {

// Three records: KOPIE 0 (changed), 1 (changed), 5 (left).
const std::vector<std::string> kThree = {"  0", "  1", "  5"};

// One other workstation each, explored through every interleaving.
const std::vector<Office> kSmallOffices = {
    {"alone", kThree, Program::job, {}},
    // An edit of a record the job is to change: KOPIE taken out of its
    // reach, or another field changed that the job must keep.
    {"editor-kopie", kThree, Program::job, {editor(2, "KOPIE", "  7")}},
    {"editor-name", kThree, Program::job, {editor(1, "NAZWA", "EDYTA ")}},
    {"appender", kThree, Program::job, {appender("  0")}},
    {"reader", kThree, Program::job, {reader()}},
    {"exclusive", kThree, Program::job, {exclusive_user(2, "  9")}},
    // Two operations of one workstation: edits of two records the job is
    // to change.
    {"two-edits", kThree, Program::job, {two_edits(1, "  1", 2, "  0")}},
    // The helpers appending a record, beside another appender and a reader.
    {"two-appenders", kThree, Program::appender, {appender("  3")}},
    {"append-read", kThree, Program::appender, {reader()}},
};

// Several workstations at once, by seeded random schedules.
const std::vector<Office> kLargerOffices = {
    {"busy",
     {"  0", "  1", "  5", "   ", " -3", "  1"},
     Program::job,
     {editor(2, "KOPIE", "  8"), editor(4, "NAZWA", "INNY  "), appender("  1"), reader(), exclusive_user(5, "  4")}},
    {"crowd",
     {"  1", "  1", "  1", "  1"},
     Program::job,
     {editor(1, "KOPIE", "  0"), editor(1, "NAZWA", "PIERW "), editor(3, "KOPIE", "  6"), appender("  0"),
      appender("  9"), reader()}},
    {"appenders", kThree, Program::appender, {appender("  1"), appender("  2"), reader(), editor(3, "KOPIE", "  1")}},
};

// The office with a workstation that writes without the lock.
const std::vector<Office> kDamagedOffices = {
    {"no-lock", kThree, Program::job, {writer_without_lock(1, "  4")}},
};

std::vector<Office> every_office() {
  std::vector<Office> all = kSmallOffices;
  all.insert(all.end(), kLargerOffices.begin(), kLargerOffices.end());
  all.insert(all.end(), kDamagedOffices.begin(), kDamagedOffices.end());
  return all;
}

std::string report(const RunRecord& run, const std::vector<std::string>& findings) {
  std::string text = "\nrun " + run.key + "\nreplay: JQ_SIMULATION_REPLAY='" + run.key + "'\n";
  for (const std::string& f : findings) text += "  - " + f + "\n";
  return text + "history:\n" + run.history.text(run.shape);
}

// Runs the office under every interleaving; with `findings`, stops at the
// first run the checker finds fault with. The number of runs.
int explore(const Office& office, std::vector<std::string>* findings = nullptr, RunRecord* failed = nullptr,
            bool reduce = true, const std::function<void(const RunRecord&)>& each = {}) {
  Exploration exploration(reduce);
  int runs = 0;
  do {
    RunRecord run = run_office(office, exploration, std::nullopt);
    ++runs;
    if (each) each(run);
    if (findings == nullptr) continue;
    std::vector<std::string> found = check(run);
    if (!found.empty()) {
      *findings = found;
      if (failed != nullptr) *failed = std::move(run);
      return runs;
    }
  } while (exploration.next_run());
  return runs;
}

// The table, what the program showed and its error level: what a run left.
std::string outcome_of(const RunRecord& run) {
  return run.final_bytes + "|" + run.end.window.value_or("-") + "|" + std::to_string(run.end.error_level);
}

class SimulatedOffice : public ::testing::TestWithParam<Office> {};

TEST_P(SimulatedOffice, EveryInterleavingPassesTheChecker) {
  const Office& office = GetParam();
  std::vector<std::string> findings;
  RunRecord failed;
  std::set<std::string> outcomes;
  const int runs =
      explore(office, &findings, &failed, true, [&](const RunRecord& run) { outcomes.insert(outcome_of(run)); });
  std::printf("[simulation] %-14s %6d schedules, every interleaving, %zu outcomes\n", office.name.c_str(), runs,
              outcomes.size());
  ASSERT_TRUE(findings.empty()) << report(failed, findings);
  if (office.others.empty()) return;
  EXPECT_GT(runs, 1);
  // Random schedules, which know nothing of the reduction, end as one of
  // the runs it kept.
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    RandomChooser chooser(seed);
    const RunRecord run = run_office(office, chooser, std::nullopt, "seed=" + std::to_string(seed));
    EXPECT_TRUE(outcomes.contains(outcome_of(run))) << "an outcome the search left out: " << run.key;
  }
}

INSTANTIATE_TEST_SUITE_P(Simulation, SimulatedOffice, ::testing::ValuesIn(kSmallOffices),
                         [](const ::testing::TestParamInfo<Office>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

TEST(SimulationTest, SeededSchedulesWithSeveral) {
  constexpr std::uint64_t kSeeds = 150;
  int total = 0;
  for (const Office& office : kLargerOffices) {
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
      RandomChooser chooser(seed);
      const RunRecord run = run_office(office, chooser, std::nullopt, "seed=" + std::to_string(seed));
      ++total;
      const std::vector<std::string> findings = check(run);
      ASSERT_TRUE(findings.empty()) << report(run, findings);
    }
  }
  std::printf("[simulation] %d schedules explored, none exhaustively (seeds 1 to %llu)\n", total,
              static_cast<unsigned long long>(kSeeds));
}

TEST(SimulationTest, TheCheckerSeesTheDamageOfAWriterWithoutTheLock) {
  // The workstation reads record 1 and writes it back with KOPIE 4, without
  // the lock: in some interleaving it writes between the job's read under
  // the lock and the job's write, and one of the two changes is lost.
  std::vector<std::string> findings;
  RunRecord failed;
  const int runs = explore(kDamagedOffices.front(), &findings, &failed);
  std::printf("[simulation] %-14s %6d schedules until the damage was found\n", "no-lock", runs);
  ASSERT_FALSE(findings.empty()) << "every interleaving passed";
  EXPECT_NE(findings.front().find("record 1: no serial order"), std::string::npos) << report(failed, findings);
  // The key alone brings the same run back.
  const std::optional<RunRecord> again = run_key(every_office(), failed.key);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->key, failed.key);
  EXPECT_EQ(again->history.text(again->shape), failed.history.text(failed.shape));
  EXPECT_EQ(check(*again), findings);
}

TEST(SimulationTest, ARandomScheduleComesBackFromItsSeed) {
  const Office& office = kLargerOffices.front();
  for (std::uint64_t seed : {7u, 8u}) {
    RandomChooser chooser(seed);
    const RunRecord run = run_office(office, chooser, std::nullopt, "seed=" + std::to_string(seed));
    const std::optional<RunRecord> again = run_key(every_office(), run.key);
    ASSERT_TRUE(again.has_value()) << run.key;
    EXPECT_EQ(again->history.text(again->shape), run.history.text(run.shape)) << run.key;
    EXPECT_GT(run.history.events().size(), 40u) << "the others acted too";
  }
}

TEST(SimulationTest, TheReductionLeavesOutNoOutcome) {
  // Runs that only swap calls that cannot affect each other end alike: the
  // outcomes (the table, what the job showed, its error level) of every
  // interleaving are those of the runs the search keeps. Offices small
  // enough to run every interleaving: one record, and a workstation of two
  // or three calls that keeps the table exclusively from then on, or
  // writes the record blind.
  const std::vector<Office> tiny = {
      {"holder", {"  1"}, Program::job, {{"holder", {Step(Act::open_exclusive, 0, {}, {}, 1)}}}},
      {"blind",
       {"  1"},
       Program::job,
       {{"blind", {Step(Act::open_shared), Step(Act::change_field, 1, "KOPIE", "  5")}}}},
  };
  int all = 0;
  int reduced = 0;
  for (const Office& office : tiny) {
    SCOPED_TRACE(office.name);
    std::set<std::string> every, kept;
    const int runs =
        explore(office, nullptr, nullptr, false, [&](const RunRecord& run) { every.insert(outcome_of(run)); });
    const int kept_runs =
        explore(office, nullptr, nullptr, true, [&](const RunRecord& run) { kept.insert(outcome_of(run)); });
    std::printf("[simulation] %-14s %6d interleavings, %d after the reduction, %zu outcomes\n", office.name.c_str(),
                runs, kept_runs, every.size());
    EXPECT_EQ(kept, every);
    EXPECT_GT(every.size(), 1u);
    all += runs;
    reduced += kept_runs;
  }
  EXPECT_LT(reduced, all);
}

// The faults a call can be given.
std::vector<Fault> faults_for(const Call& call) {
  if (call.kind == CallKind::close) return {};
  if (call.kind != CallKind::write) return {Fault::io_error};
  return {Fault::io_error, Fault::disk_full, Fault::cut_short};
}

TEST(SimulationTest, AFaultAtEveryCallOfTheProgram) {
  // The program alone, and beside an editor in seeded schedules: each of
  // its calls on the table in turn fails (an I/O error; a write also finds
  // the disk full or is cut short).
  int total = 0;
  int given = 0;
  for (const Office& office : {kSmallOffices[0], kSmallOffices[1], kSmallOffices[6]}) {
    const std::uint64_t seed = 11;
    RandomChooser chooser(seed);
    const RunRecord clean = run_office(office, chooser, std::nullopt);
    std::vector<Call> calls;
    for (const Event& e : clean.history.events()) {
      if (e.workstation == 0) calls.push_back(e.call);
    }
    ASSERT_EQ(static_cast<int>(calls.size()), clean.program_calls) << office.name;
    for (int k = 0; k < clean.program_calls; ++k) {
      for (const Fault fault : faults_for(calls[static_cast<std::size_t>(k)])) {
        RandomChooser same(seed);
        const RunRecord run = run_office(office, same, FaultPlan{fault, k}, "seed=" + std::to_string(seed));
        ++total;
        given += run.fault_event.has_value();
        const std::vector<std::string> findings = check(run);
        ASSERT_TRUE(findings.empty()) << report(run, findings);
      }
    }
  }
  std::printf("[simulation] %d runs with a fault at one call, %d of them given it\n", total, given);
  EXPECT_GT(given, total * 9 / 10) << "the faults reached the calls they were meant for";
}

TEST(SimulationTest, ReplaysTheRunNamedInTheEnvironment) {
  const char* key = std::getenv("JQ_SIMULATION_REPLAY");
  if (key == nullptr) GTEST_SKIP() << "JQ_SIMULATION_REPLAY names no run to replay";
  const std::optional<RunRecord> run = run_key(every_office(), key);
  ASSERT_TRUE(run.has_value()) << "no such office, or the schedule does not fit it: " << key;
  const std::vector<std::string> findings = check(*run);
  std::printf("%s", report(*run, findings).c_str());
  EXPECT_TRUE(findings.empty());
}

}  // namespace
}  // namespace jq::sim
