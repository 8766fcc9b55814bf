// convert_file_name: trimming, separator, case of the two parts.
#include "runtime/file_name.hpp"

#include <gtest/gtest.h>

#include "runtime/settings.hpp"
#include "support/error_recorder.hpp"

namespace jq {
namespace {

// One row: the input name, the values for the four settings, and the expected result.
struct Case {
  const char* name;
  int file_case;
  int dir_case;
  bool trim;
  const char* separator;
  const char* expected;
};

// With file case 1 and dir case 0, "DIR\FILE.DBF" keeps "DIR" but lowers the file part. With file
// case 2, "C.DBF" comes out unchanged. With separator "/", backslashes are turned into "/".
TEST(ConvertFileName, Table) {
  test::ErrorRecorder recorder;
  const Case cases[] = {
      {"jq.dbf", 1, 1, true, "\\", "jq.dbf"},
      {"JQ.DBF", 1, 1, true, "\\", "jq.dbf"},
      {" DATA\\Jq.DBF ", 1, 1, true, "\\", "data\\jq.dbf"},
      {"DIR/FILE.DBF", 1, 0, false, "\\", "dir/file.dbf"},  // "/" is no separator here
      {"DIR\\FILE.DBF", 1, 0, false, "\\", "DIR\\file.dbf"},
      {"a\\b.dbf", 0, 0, false, "/", "a/b.dbf"},
      {"A\\B\\C.DBF", 2, 1, false, "/", "a/b/C.DBF"},
      {"x.dbf  ", 0, 0, false, "\\", "x.dbf  "},  // trimming off: unchanged
      {"\t\r\n x.dbf  ", 0, 0, true, "\\", "x.dbf"},
      {"  ", 1, 1, true, "\\", ""},
      {"C:\\Dane\\", 2, 1, false, "\\", "c:\\dane\\"},      // no file part
      {"\xC4\xC5.DBF", 1, 1, false, "\\", "\xC4\xC5.dbf"},  // only A-Z change
  };
  for (const Case& c : cases) {
    // Settings are rebuilt for each row, so a setting from an earlier row cannot carry over.
    create_settings();
    SET(args(105, c.file_case));
    SET(args(106, c.dir_case));
    SET(args(112, c.trim));
    SET(args(107, c.separator));
    EXPECT_EQ(convert_file_name(c.name), c.expected) << '"' << c.name << '"';
  }
}

// Passing false skips only the trimming step. The case rule still applies even though the trim
// setting is on.
TEST(ConvertFileName, TheNoTrimFormSkipsOnlyTrimming) {
  create_settings();
  SET(args(105, 1));
  SET(args(112, true));
  EXPECT_EQ(convert_file_name(" A.DBF ", false), " a.dbf ");
}

}  // namespace
}  // namespace jq
