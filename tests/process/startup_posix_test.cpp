// Start-up and shutdown seen from outside: the real entry, run as its own
// process with a probe entry procedure (build/e2e/e2e_process_probe) or as
// the real jqjob.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/subprocess.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::RunResult;

class StartupTest : public ::testing::Test {
 protected:
  // Prepends the probe executable to the arguments and runs it against the test's temporary
  // folder, which the trace.log test checks afterwards. The map's emplace leaves alone any value
  // the caller already gave, so CORVANE and VESPERA are blanked only when a test does not set
  // them. error_fd, when given, becomes the child's standard error, as the broken-pipe test does.
  RunResult probe(std::vector<std::string> arguments, std::map<std::string, std::string> env = {}, int error_fd = -1) {
    arguments.insert(arguments.begin(), test::build_dir() + "/e2e/e2e_process_probe");
    env.emplace("CORVANE", "");
    env.emplace("VESPERA", "");
    return test::run_program(arguments, dir_.path().string(), env, error_fd);
  }
  test::TempDir dir_;
};

TEST_F(StartupTest, APlainRunWritesNothingToTheErrorStreamAndEndsWithZero) {
  RunResult r = probe({});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "MAIN got 0 arguments\nMAIN returns\n");
}

TEST_F(StartupTest, SwitchesAreNotPassedToMainButOtherArgumentsAre) {
  // Only the double-slash words are switches. //F:50 and //FOO are taken out, while /INFO and x
  // reach MAIN, which gives 2 arguments.
  RunResult r = probe({"//F:50", "/INFO", "//FOO", "x"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");  // /INFO has one slash: an ordinary argument
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "MAIN got 2 arguments");
}

TEST_F(StartupTest, InfoWritesTheDiagnosticLinesBeforeMain) {
  // The switch is matched without regard to case, and a word that only starts with INFO (//Infox)
  // still counts.
  for (const char* spelling : {"//INFO", "//info", "//Infox"}) {
    RunResult r = probe({spelling});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("jqjob "), std::string::npos) << spelling;
    EXPECT_NE(r.err.find("DS avail="), std::string::npos) << spelling;
    EXPECT_NE(r.err.find("KB  EMM avail="), std::string::npos) << spelling;
    EXPECT_NE(r.err.find("\r\n"), std::string::npos) << "console line breaks";
  }
  // VESPERA carries switches too, so //INFO given there has the same effect as on the command
  // line.
  RunResult from_env = probe({}, {{"VESPERA", "//INFO"}});
  EXPECT_NE(from_env.err.find("jqjob "), std::string::npos);
}

TEST_F(StartupTest, StderrSwitchSendsTheErrorStreamToStandardOutput) {
  // //STDERR alone or with :0 sends the INFO lines to standard output. With :2 they stay on
  // standard error.
  RunResult r = probe({"//INFO", "//STDERR"});
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("jqjob "), std::string::npos);
  RunResult zero = probe({"//INFO", "//STDERR:0"});
  EXPECT_NE(zero.out.find("jqjob "), std::string::npos);
  RunResult two = probe({"//INFO", "//STDERR:2"});
  EXPECT_NE(two.err.find("jqjob "), std::string::npos);
}

TEST_F(StartupTest, ABrokenErrorStreamChangesNothingButTheReportsThatGoThere) {
  // Standard error a pipe whose reader is gone: the INFO lines at start-up
  // and the cancel report are written into it and lost, and the run goes
  // on and ends as it would have.
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  const Case cases[] = {
      {{"//INFO", "say", "x"}, "MAIN got 2 arguments\nx\nMAIN returns\n"},
      {{"cancel", "say", "unreached"}, "MAIN got 3 arguments\n"},
  };
  for (const Case& c : cases) {
    // The read end is closed before the run, so every write to the child's standard error meets a
    // pipe with no reader.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]);
    RunResult r = probe(c.arguments, {}, pipe_ends[1]);
    // The parent's copy of the write end is closed only after the child has finished with it.
    close(pipe_ends[1]);
    // A signal of 0 shows the write into the broken pipe did not end the process (for instance by
    // SIGPIPE).
    EXPECT_EQ(r.signal, 0) << c.arguments[0];
    EXPECT_EQ(r.exit_code, 0) << c.arguments[0];
    EXPECT_EQ(r.out, c.out) << c.arguments[0];
  }
}

TEST_F(StartupTest, ExitCodeIsTheErrorLevel) {
  RunResult r = probe({"errorlevel", "7"});
  EXPECT_EQ(r.exit_code, 7);
  // 300 goes to the OS whole; a POSIX parent sees its low 8 bits.
  EXPECT_EQ(probe({"errorlevel", "300"}).exit_code, 300 & 0xFF);
}

TEST_F(StartupTest, QuitStopsMainAtItsNextStatement) {
  // The error level set before quit (3) becomes the exit code. The output from inside the quitting
  // statement is kept, but no later statement runs and MAIN never returns normally.
  RunResult r = probe({"errorlevel", "3", "quit", "say", "unreached"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.out.find("still in the statement"), std::string::npos);
  EXPECT_EQ(r.out.find("unreached"), std::string::npos);
  EXPECT_EQ(r.out.find("MAIN returns"), std::string::npos);
}

TEST_F(StartupTest, TheMinimalHandlerDescribesTheErrorAndQuits) {
  // The minimal handler writes its report to standard output with console CRLF breaks. The run
  // still ends with code 0, since no error level was set.
  RunResult r = probe({"minimal", "raise", "say", "unreached"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Error!\r\nOperation: OPEN\r\nDescription: Open error\r\nSource: probe\r\n"
                       "Procedure: PROBE_RAISE\r\nLine: 0\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("after the error"), std::string::npos);
  EXPECT_EQ(r.out.find("unreached"), std::string::npos);
}

TEST_F(StartupTest, CancelReportsTheActiveRoutinesAndEndsWithTheErrorLevel) {
  // The cancel report goes to standard error, innermost routine first, each with its line in
  // parentheses. The exit code stays 0 because no error level was set.
  RunResult r = probe({"say", "x", "cancel", "say", "unreached"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "\r\nCancelled at: INNER (42)\r\nMAIN (3)\r\n");
  EXPECT_EQ(r.out.find("after the cancel"), std::string::npos);
}

TEST_F(StartupTest, NoHandlerIsAnUnrecoverableError) {
  // Raising with no handler installed ends the run with code 1. Standard error gets error 9002 and
  // the call point MAIN(1).
  RunResult r = probe({"nohandler"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Unrecoverable error 9002: No ERRORBLOCK() for error"), std::string::npos);
  EXPECT_NE(r.err.find("Called from MAIN(1)"), std::string::npos);
}

TEST_F(StartupTest, TraceLogIsEmptiedWhenPresentAndNeverCreated) {
  // The first run proves the file is not created. The second proves that existing content is
  // truncated to empty.
  probe({});
  EXPECT_FALSE(dir_.exists("trace.log"));
  dir_.write("trace.log", "old trace lines\n");
  probe({});
  ASSERT_TRUE(dir_.exists("trace.log"));
  EXPECT_EQ(dir_.read("trace.log"), "");
}

}  // namespace
}  // namespace jq

#include "process/entry.hpp"
#include "runtime/run_state.hpp"

namespace jq {
namespace {

// Runs in a forked child. The first shut_down ends the run at level 5. The level is then changed
// to 6, and the second shut_down must only report it. std::_Exit skips destructors and atexit
// handlers, so the exit code is exactly what the second call returned.
TEST(ShutdownDeathTest, ASecondShutdownReturnsTheLevelOfThatMomentAndDoesNothingElse) {
  EXPECT_EXIT(
      {
        set_error_level(5);
        shut_down();
        set_error_level(6);
        std::_Exit(shut_down());
      },
      ::testing::ExitedWithCode(6), "");
}

}  // namespace
}  // namespace jq
