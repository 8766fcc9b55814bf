// Internal start-up switches: prefix matching, values, the environment
// variables and their precedence.
#include "runtime/switches.hpp"

#include <gtest/gtest.h>

#include "support/env.hpp"

namespace jq {
namespace {

// Both environment variables are cleared before and after each test, so switches come only from
// the vector that use() installs.
class SwitchesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::unset_env("CORVANE");
    test::unset_env("VESPERA");
  }
  void TearDown() override { SetUp(); }
  // A program path is put in front as argv[0], so the listed strings are the arguments after it.
  static void use(std::vector<std::string> argv) {
    argv.insert(argv.begin(), "/usr/bin/jqjob");
    set_argument_vector(std::move(argv));
  }
};

TEST_F(SwitchesTest, PrefixMatchingWithoutRegardToCase) {
  // Two slashes mark a switch. A name matches when the switch text begins with it, in any case:
  // "I" and "INFO" match "//info", and "INFO" matches "//INFOX", but "INFOS" is longer than any
  // switch given.
  use({"//info", "/INFO", "plain"});
  EXPECT_TRUE(switch_present("INFO"));
  EXPECT_TRUE(switch_present("I"));
  EXPECT_FALSE(switch_present("INFOS"));
  use({"//INFOX"});
  EXPECT_TRUE(switch_present("INFO"));
  use({"/INFO"});  // one slash is an ordinary argument
  EXPECT_FALSE(switch_present("INFO"));
}

TEST_F(SwitchesTest, ValuesAndNumbers) {
  struct Case {
    const char* argument;
    const char* name;
    std::int64_t number;
    const char* text;
  };
  // The value follows an optional colon. Its number is read from the leading digits, so "OO" gives
  // 0 and " -7x" gives -7, and the text is kept as written. A switch that is absent has number -1
  // and no text.
  const Case cases[] = {
      {"//F:50", "F", 50, "50"},     {"//F50", "F", 50, "50"},         {"//FOO", "F", 0, "OO"},
      {"//STDERR", "STDERR", 0, ""}, {"//STDERR:2", "STDERR", 2, "2"}, {"//F: -7x", "F", -7, " -7x"},
      {"//F:+12", "F", 12, "+12"},   {"//NOMOUSE", "F", -1, nullptr},
  };
  for (const Case& c : cases) {
    use({c.argument});
    EXPECT_EQ(switch_number(c.name), c.number) << c.argument;
    auto text = switch_text(c.name);
    if (c.text == nullptr) {
      EXPECT_FALSE(text.has_value()) << c.argument;
    } else {
      ASSERT_TRUE(text.has_value()) << c.argument;
      EXPECT_EQ(*text, c.text) << c.argument;
    }
  }
}

TEST_F(SwitchesTest, FirstMatchWinsAndSwitchesAreNotOrdinaryArguments) {
  // The first //F wins, and neither switches nor a bare "//" appear among the ordinary arguments.
  use({"a", "//F:1", "b", "//F:2", "//"});
  EXPECT_EQ(switch_number("F"), 1);
  EXPECT_EQ(ordinary_arguments(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SwitchesTest, EnvironmentVariablesAndTheirPrecedence) {
  // Spaces, semicolons, commas and tabs separate the variable's entries, and the slashes are
  // optional.
  test::set_env("CORVANE", " ;//NOMOUSE,info\tF:9 ");
  use({});
  EXPECT_TRUE(switch_present("NOMOUSE"));
  EXPECT_TRUE(switch_present("INFO"));
  EXPECT_EQ(switch_number("F"), 9);

  use({"//F:3"});  // the command line hides the variable's F
  EXPECT_EQ(switch_number("F"), 3);

  // A variable holding only separators still counts as set, so VESPERA is not looked at; an empty
  // one, below, counts as unset.
  test::set_env("CORVANE", " ;, \t");  // only separators: VESPERA is not read
  test::set_env("VESPERA", "//INFO");
  use({});
  EXPECT_FALSE(switch_present("INFO"));

  test::set_env("CORVANE", "");  // empty: VESPERA is read
  use({});
  EXPECT_TRUE(switch_present("INFO"));
}

}  // namespace
}  // namespace jq
