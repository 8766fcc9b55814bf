#include "office.hpp"

#include <stdexcept>

#include "binding.hpp"
#include "console/key_table.hpp"
#include "job/job_fixture.hpp"
#include "job/jq.hpp"
#include "job/locks.hpp"
#include "process/default_error.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/run_state.hpp"
#include "support/job_tables.hpp"
#include "table/dbcmd.hpp"

namespace jq::sim {

namespace {

// The longest a run may wait on its clock before it counts as stuck: far
// beyond every wait of the job (a second, half seconds, five seconds).
constexpr std::int64_t kLongestRunMs = 10 * 60 * 1000;

// A run that cannot go on: every workstation waits for another.
struct Stuck {
  std::string why;
};

// The job fixture's set-up for one run: a folder of its own as the current
// folder, fresh settings, the table layer, a 25 x 80 memory console and
// the default error handler.
class Workstation final : public test::JobTest {
 public:
  void TestBody() override {}
  test::MemoryConsole& console() { return *device_; }
  const test::MemoryConsole::Record& console_record() const { return *record_; }
  std::string error_log() const { return dir_.exists("error.log") ? dir_.read("error.log") : std::string(); }
};

// The helpers as a program of this system uses them to add a record.
void append_a_record(bool& appended) {
  ProcFrame frame("APPEND", "OFFICE");
  frame.at(1);
  if (!NET_USE(Item("jq"), Item("jq"), Item(false), Item(1)).as_logical()) return;
  frame.at(2);
  appended = ADD_REC(Item(1)).as_logical();
  if (appended) {
    frame.at(3);
    field_put("KOPIE", Item(7));
    frame.at(4);
    DBUNLOCK();
  }
  frame.at(5);
  DBCLOSEAREA();
}

bool fits(Fault fault, const Call& call) {
  if (call.kind == CallKind::close) return false;  // the system lets the handle go whatever it reports
  if (fault == Fault::io_error) return true;
  return call.kind == CallKind::write && (fault == Fault::disk_full || call.bytes.size() >= 2);
}

class Run final : public Gate {
 public:
  Run(const Office& office, Chooser& chooser, std::optional<FaultPlan> fault)
      : office_(office), chooser_(chooser), plan_(fault), file_(table_bytes(office), Binding::flavour()) {
    std::vector<std::string> names = {office.program == Program::job ? "job" : "append"};
    for (std::size_t i = 0; i < office.others.size(); ++i) {
      names.push_back(office.others[i].name);
      actors_.emplace_back(office.others[i], static_cast<int>(i + 1), shape_of(office));
    }
    record_.history = History(names);
    record_.office = &office;
    record_.shape = shape_of(office);
    record_.initial = file_.bytes();
    record_.fault = fault;
  }

  RunRecord go(const std::string& schedule);

  // The program's call on the table.
  Result call(const Call& call) override {
    if (!program_running_) return note(0, call, std::nullopt);
    for (;;) {
      std::vector<Pending> pending = pending_with(&call);
      if (!any_enabled(pending)) {
        program_running_ = false;  // the unwinding that follows makes its calls at once
        throw Stuck{"the program waits for a lock no other workstation will let go"};
      }
      const int who = chooser_.choose(pending, file_);
      choices_.push_back(who);
      if (who == 0) break;
      act(who);
    }
    std::optional<Fault> fault;
    if (plan_ && plan_->call == record_.program_calls && fits(plan_->fault, call)) {
      fault = plan_->fault;
      record_.fault_event = record_.history.events().size();
    }
    ++record_.program_calls;
    return note(0, call, fault);
  }

 private:
  // The program's clock; it stands still once the program has ended.
  std::int64_t clock() {
    if (workstation_ != nullptr) last_ms_ = workstation_->console().now_ms() - start_ms_;
    return last_ms_;
  }

  Result note(int who, const Call& call, std::optional<Fault> fault) {
    Event e{who, call, {}, clock(), file_.bytes().size()};
    e.result = file_.run(who, call, fault);
    record_.history.add(e);
    return e.result;
  }

  std::vector<Pending> pending_with(const Call* program_call) const {
    std::vector<Pending> pending;
    if (program_call != nullptr) pending.push_back({0, *program_call, file_.can_run(*program_call)});
    for (const Actor& a : actors_) {
      if (const std::optional<Call> c = a.next()) pending.push_back({a.workstation(), *c, file_.can_run(*c)});
    }
    return pending;
  }

  static bool any_enabled(const std::vector<Pending>& pending) {
    for (const Pending& p : pending) {
      if (p.enabled) return true;
    }
    return false;
  }

  void act(int who) {
    Actor& actor = actors_[static_cast<std::size_t>(who - 1)];
    actor.took(note(who, *actor.next(), std::nullopt));
  }

  // The others finish once the program has ended.
  void let_the_others_finish() {
    for (;;) {
      const std::vector<Pending> pending = pending_with(nullptr);
      if (pending.empty()) return;
      if (!any_enabled(pending)) {
        record_.end.stuck = "another workstation waits for ever";
        return;
      }
      const int who = chooser_.choose(pending, file_);
      choices_.push_back(who);
      act(who);
    }
  }

  void watch_the_console();
  void run_the_program();

  const Office& office_;
  Chooser& chooser_;
  std::optional<FaultPlan> plan_;
  SimulatedFile file_;
  std::vector<Actor> actors_;
  RunRecord record_;
  std::vector<int> choices_;
  Workstation* workstation_ = nullptr;
  std::int64_t start_ms_ = 0;
  std::int64_t last_ms_ = 0;
  bool program_running_ = false;
  bool shutting_down_ = false;
};

// While the program waits for a key: the result window it shows, a key
// for every alert (the first choice, Quit), and the break key for a wait
// that never ends.
void Run::watch_the_console() {
  test::MemoryConsole& console = workstation_->console();
  console.on_wait([this, &console] {
    const ScreenBuffer& shown = workstation_->console_record().shown;
    const std::string row = test::row_text(shown, 17, 30, 72);
    const std::size_t at = row.find("Zmienielem");
    if (at != std::string::npos && !record_.end.window) {
      record_.end.window = row.substr(at + 10, 6);
      record_.end.window_ms = clock();
    }
    if (test::shows_text(shown, "Quit") && console.unread() == 0) console.play(key::kEnter);
    if (clock() > kLongestRunMs && record_.end.stuck.empty()) {
      record_.end.stuck = "the program waits for ever";
      console.play_break();
    }
  });
}

void Run::run_the_program() {
  // What the default handler raises, then what it does with it.
  install_error_handler([this](ErrorObject& e) -> Item {
    record_.end.errors.push_back(
        {e.gencode, e.subcode, e.oscode, static_cast<std::size_t>(record_.history.events().size())});
    return DEFERROR(e);
  });
  // A quit answered in the handler ends the process there: the shutdown
  // closes the tables (once), and the program runs no further.
  install_handler_quit_action([this] {
    record_.end.quit = true;
    if (!shutting_down_) {
      shutting_down_ = true;
      close_all_areas();
    }
    throw test::HandlerQuit{};
  });
  program_running_ = true;
  try {
    if (office_.program == Program::job) {
      MAIN();
    } else {
      append_a_record(record_.end.appended);
    }
  } catch (const test::HandlerQuit&) {
  } catch (const QuitUnwind&) {
  } catch (const Stuck& stuck) {
    record_.end.stuck = stuck.why;
  }
  program_running_ = false;
  record_.end.window_closed_ms = clock();
}

RunRecord Run::go(const std::string& schedule) {
  {
    Workstation workstation;
    workstation_ = &workstation;
    workstation.console().run_own_clock();
    start_ms_ = workstation.console().now_ms();
    watch_the_console();
    Binding binding(*this);
    run_the_program();
    record_.end.error_level = error_level();
    // The process ends: the system closes what it left open.
    reset_table_state();
    file_.close_all_of(0);
    record_.end.error_log = workstation.error_log();
    workstation_ = nullptr;
  }
  let_the_others_finish();
  record_.final_bytes = file_.bytes();
  const std::string fault = plan_ ? fault_name(plan_->fault) + "@" + std::to_string(plan_->call) : std::string("-");
  record_.key = office_.name + "|" + fault + "|" + (schedule.empty() ? choices_text(choices_) : schedule);
  return std::move(record_);
}

}  // namespace

std::string table_bytes(const Office& office) { return test::kopie_table(office.kopie).bytes(); }

TableShape shape_of(const Office& office) {
  const test::DbfBuilder table = test::kopie_table(office.kopie);
  return {table.header_length(), table.record_length(), {{"NAZWA", 1, 6}, {"KOPIE", 7, 3}}};
}

std::string fault_name(Fault fault) {
  static const char* kNames[] = {"io", "full", "cut"};
  return kNames[static_cast<int>(fault)];
}

RunRecord run_office(const Office& office, Chooser& chooser, std::optional<FaultPlan> fault,
                     const std::string& schedule) {
  Run run(office, chooser, fault);
  return run.go(schedule);
}

std::optional<RunRecord> run_key(const std::vector<Office>& offices, const std::string& key) {
  const std::size_t first = key.find('|');
  const std::size_t second = key.find('|', first + 1);
  if (second == std::string::npos) return std::nullopt;
  const std::string name = key.substr(0, first);
  const std::string fault = key.substr(first + 1, second - first - 1);
  const std::string schedule = key.substr(second + 1);
  const Office* office = nullptr;
  for (const Office& o : offices) {
    if (o.name == name) office = &o;
  }
  if (office == nullptr) return std::nullopt;
  std::optional<FaultPlan> plan;
  if (fault != "-") {
    const std::size_t at = fault.find('@');
    if (at == std::string::npos) return std::nullopt;
    plan = FaultPlan{};
    for (const Fault f : {Fault::io_error, Fault::disk_full, Fault::cut_short}) {
      if (fault_name(f) == fault.substr(0, at)) plan->fault = f;
    }
    plan->call = std::stoi(fault.substr(at + 1));
  }
  if (schedule.rfind("seed=", 0) == 0) {
    RandomChooser chooser(std::stoull(schedule.substr(5)));
    return run_office(*office, chooser, plan, schedule);
  }
  const std::optional<std::vector<int>> choices = choices_from_text(schedule);
  if (!choices) return std::nullopt;
  ReplayChooser chooser(*choices);
  return run_office(*office, chooser, plan);
}

}  // namespace jq::sim
