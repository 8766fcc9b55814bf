// The terminal's line-drawing set read from its compiled terminfo entry:
// entries built byte by byte in both number formats, entries compiled by
// tic from a source in the test, and the VT100 answer for xterm-like
// names without an entry.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/posix/terminfo.hpp"
#include "support/env.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

void put16(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// A compiled entry with the given string capabilities by position; every
// position below the highest is absent unless given.
std::string compiled_entry(const std::map<int, std::string>& strings, bool wide_numbers, int number_count = 3) {
  const std::string names = "test|a terminal of the test";  // odd length with the booleans: a pad byte
  const int booleans = 2;
  const int string_count = strings.empty() ? 0 : strings.rbegin()->first + 1;
  std::string table;
  std::vector<int> offsets(static_cast<std::size_t>(string_count), -1);
  for (const auto& [index, text] : strings) {
    offsets[static_cast<std::size_t>(index)] = static_cast<int>(table.size());
    table += text;
    table += '\0';
  }
  std::string out;
  put16(out, wide_numbers ? 01036 : 0432);
  put16(out, static_cast<int>(names.size()) + 1);
  put16(out, booleans);
  put16(out, number_count);
  put16(out, string_count);
  put16(out, static_cast<int>(table.size()));
  out += names;
  out += '\0';
  out += std::string(booleans, '\1');
  if (out.size() % 2 != 0) out += '\0';
  for (int n = 0; n < number_count; ++n) {
    put16(out, 80);
    if (wide_numbers) put16(out, 0);
  }
  for (int offset : offsets) put16(out, offset);
  return out + table;
}

constexpr int kSmacs = 25;
constexpr int kRmacs = 38;
constexpr int kAcsc = 146;
constexpr int kEnacs = 155;

TEST(TerminfoTest, ReadsTheAlternateCharsetStringsInBothNumberFormats) {
  for (bool wide : {false, true}) {
    const std::string entry = compiled_entry(
        {{0, "\x1b[Z"}, {kSmacs, "\x0e"}, {kRmacs, "\x0f$<2>"}, {kAcsc, "qqxxllkk"}, {kEnacs, "\x1b)0"}}, wide);
    auto strings = parse_terminfo(entry);
    ASSERT_TRUE(strings) << wide;
    EXPECT_EQ(strings->enter_alt_charset, "\x0e") << wide;
    EXPECT_EQ(strings->exit_alt_charset, "\x0f") << wide;  // the padding is not sent
    EXPECT_EQ(strings->alt_charset_pairs, "qqxxllkk") << wide;
    EXPECT_EQ(strings->enable_alt_charset, "\x1b)0") << wide;
  }
}

TEST(TerminfoTest, AbsentCapabilitiesAndBrokenEntries) {
  // An entry whose string list ends before acsc, and one with acsc absent.
  auto short_list = parse_terminfo(compiled_entry({{kSmacs, "\x1b(0"}, {kRmacs, "\x1b(B"}}, false));
  ASSERT_TRUE(short_list);
  EXPECT_EQ(short_list->alt_charset_pairs, "");
  EXPECT_EQ(short_list->enable_alt_charset, "");
  EXPECT_FALSE(line_drawing_from(*parse_terminfo(compiled_entry({{kAcsc, "qq"}}, false))));

  const std::string good = compiled_entry({{kSmacs, "\x1b(0"}, {kRmacs, "\x1b(B"}}, false);
  std::string bad_magic = good;
  bad_magic[0] = 'X';
  EXPECT_FALSE(parse_terminfo(bad_magic));
  EXPECT_FALSE(parse_terminfo(good.substr(0, good.size() - 3)));  // string table cut short
  EXPECT_FALSE(parse_terminfo(good.substr(0, 7)));
  EXPECT_FALSE(parse_terminfo(""));
}

TEST(TerminfoTest, TheSetMapsTheVt100PiecesOnly) {
  // A terminal whose set puts the pieces elsewhere; 'a' (a shade, no line)
  // is not a frame piece.
  auto set = line_drawing_from(TerminfoStrings{"\x0e", "\x0f", "qQxXlLkKmMjJaA", "\x1b)0"});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->enable, "\x1b)0");
  EXPECT_EQ(set->enter, "\x0e");
  EXPECT_EQ(set->exit, "\x0f");
  EXPECT_EQ(set->pieces['q'], 'Q');
  EXPECT_EQ(set->pieces['j'], 'J');
  EXPECT_EQ(set->pieces['n'], 0);  // the entry has no cross
  EXPECT_EQ(set->pieces['a'], 0);
}

TEST(TerminfoTest, EntriesCompiledByTicAreFoundAndRead) {
  test::TempDir dir;
  // Two entries: one like screen (SO/SI with the set enabled first), one
  // whose number forces the 32-bit format and whose pieces are elsewhere.
  dir.write("test.src",
            "jqtest-so|shifting terminal,\n"
            "\tacsc=``aaffjjkkllmmnnqqttuuvvwwxx, enacs=\\E(B\\E)0, rmacs=^O, smacs=^N,\n"
            "jqtest-wide|wide numbers,\n"
            "\tpairs#65536, acsc=qQxXlLkKmMjJ, rmacs=\\E[10m, smacs=\\E[11m$<5>,\n");
  const std::string compiled = dir.file("terminfo");
  ASSERT_EQ(std::system(("tic -o " + compiled + " " + dir.file("test.src") + " 2>&1").c_str()), 0);
  test::ScopedEnv terminfo("TERMINFO", compiled);

  auto so = line_drawing_for("jqtest-so");
  ASSERT_TRUE(so);
  EXPECT_EQ(so->enable, "\x1b(B\x1b)0");
  EXPECT_EQ(so->enter, "\x0e");
  EXPECT_EQ(so->exit, "\x0f");
  EXPECT_EQ(so->pieces['l'], 'l');
  EXPECT_EQ(so->pieces['x'], 'x');

  // An entry reached through a symbolic link (as xterm-debian is) is read;
  // a FIFO in its place is not waited on.
  std::filesystem::create_symlink("jqtest-so", compiled + "/j/jqtest-link");
  auto linked = line_drawing_for("jqtest-link");
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->enter, "\x0e");
  ASSERT_EQ(mkfifo((compiled + "/j/jqtest-fifo").c_str(), 0600), 0);
  EXPECT_FALSE(read_terminfo_entry("jqtest-fifo"));

  auto wide = line_drawing_for("jqtest-wide");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->enter, "\x1b[11m");
  EXPECT_EQ(wide->exit, "\x1b[10m");
  EXPECT_EQ(wide->pieces['q'], 'Q');
  EXPECT_EQ(wide->pieces['j'], 'J');
}

TEST(TerminfoTest, NamesWithoutAnEntry) {
  test::TempDir empty;
  test::ScopedEnv terminfo("TERMINFO", empty.path().string());
  test::ScopedEnv dirs("TERMINFO_DIRS", empty.path().string());
  test::ScopedEnv home("HOME", empty.path().string());
  // xterm-like names fall back on the VT100 set (when the system's folders
  // have no entry of that name either).
  auto vt100 = line_drawing_for("xterm-jqtest-unknown");
  ASSERT_TRUE(vt100);
  EXPECT_EQ(vt100->enter, "\x1b(0");
  EXPECT_EQ(vt100->exit, "\x1b(B");
  EXPECT_EQ(vt100->pieces['q'], 'q');
  EXPECT_EQ(vt100->pieces['l'], 'l');
  EXPECT_FALSE(line_drawing_for("jqtest-unknown-kind"));
  EXPECT_FALSE(line_drawing_for(""));
  // A name that is a path is never looked up.
  EXPECT_FALSE(read_terminfo_entry("../x/xterm"));
}

}  // namespace
}  // namespace jq
