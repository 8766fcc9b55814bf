// A table that another program, ignoring the share byte, rewrites in place
// in another layout while this one has it open: the records this one
// writes land at the old offsets, inside other fields. The close reads the
// header's header-length and record-length bytes again and reports a
// changed layout as a write error with no retry and no default, so the run
// never ends as if its changes had been made. What other programs may do
// under the protocol (append records, change records) is no such change.
#include <filesystem>
#include <fstream>
#include <functional>

#include "table/work_area.hpp"
#include "table_fixture.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::EscapedError;
using test::jq_record;
using test::jq_table;

DbfBuilder original() { return jq_table().record(jq_record("A", "0")).record(jq_record("B", "5")); }

// Writes `bytes` over the file from offset 0 and makes it exactly that
// long, through an open of its own: the same file, rewritten in place.
void rewrite_in_place(const std::filesystem::path& file, const std::string& bytes) {
  {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::resize_file(file, bytes.size());
}

std::string with_u16(std::string bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
  return bytes;
}

struct Rewrite {
  const char* what;
  std::function<std::string()> bytes;  // the file's new content
  bool layout_changed;
};

const Rewrite kRewrites[] = {
    // The re-layout of the report: KOPIE first, a new field, longer header
    // and records.
    {"fields re-laid out",
     [] {
       return DbfBuilder({{"KOPIE", 'N', 3, 0}, {"NAZWA", 'C', 10, 0}, {"UWAGI", 'C', 5, 0}})
           .record("   0A         uwagi")
           .record("   5B         uwagi")
           .bytes();
     },
     true},
    {"header length alone changed", [] { return with_u16(original().bytes(), 8, original().header_length() + 32); },
     true},
    {"record length alone changed", [] { return with_u16(original().bytes(), 10, original().record_length() + 1); },
     true},
    {"cut short of the header", [] { return original().bytes().substr(0, 9); }, true},
    // Under the protocol: a record appended and another changed.
    {"appended and changed by another program",
     [] {
       return jq_table().record(jq_record("A", "0")).record(jq_record("B", "7")).record(jq_record("C", "1")).bytes();
     },
     false},
};

class LayoutChangedTest : public test::TableTest {};

TEST_F(LayoutChangedTest, IsAWriteErrorAtTheCloseWhetherOrNotThisProgramWrote) {
  for (const Rewrite& r : kRewrites) {
    for (bool written : {true, false}) {
      SCOPED_TRACE(std::string(r.what) + (written ? ", after a write" : ", nothing written"));
      errors_.clear();
      write("jq.dbf", original());
      use("jq", "jq", true);
      if (written) {
        ASSERT_TRUE(RLOCK().as_logical());
        field_put("KOPIE", Item(2));
        DBUNLOCK();
      }
      rewrite_in_place(dir_.path() / "jq.dbf", r.bytes());

      if (!r.layout_changed) {
        DBCLOSEAREA();
        EXPECT_TRUE(errors_.empty());
        continue;
      }
      EXPECT_THROW(DBCLOSEAREA(), EscapedError);  // no retry, no default
      ASSERT_EQ(errors_.errors().size(), 1u);
      const ErrorObject& e = errors_.last();
      EXPECT_EQ(e.gencode, 24);
      EXPECT_EQ(e.subcode, 1011);
      EXPECT_EQ(e.description, "Table layout changed");
      EXPECT_EQ(e.filename, "jq.dbf");
      EXPECT_EQ(e.flags(), 0u);
      EXPECT_EQ(current_area(), nullptr);
      // Nothing written over the new layout at the close: no header.
      EXPECT_EQ(read("jq.dbf"), r.bytes());
    }
  }
}

// The header this engine writes itself states the record length of its
// field list, which may differ from the one the file stated at the open:
// its own header write is no change of layout.
TEST_F(LayoutChangedTest, OwnHeaderWithItsOwnRecordLengthIsNoChange) {
  write("jq.dbf", original());
  rewrite_in_place(dir_.path() / "jq.dbf", with_u16(original().bytes(), 10, 99));
  use("jq", "jq", true);
  ASSERT_NE(current_area(), nullptr);
  DBAPPEND();  // shared: the record and the header are written at once
  ASSERT_FALSE(NETERR().as_logical());
  ASSERT_TRUE(errors_.empty());
  field_put("KOPIE", Item(1));
  DBCLOSEAREA();
  EXPECT_TRUE(errors_.empty());
  const std::string after = read("jq.dbf");
  ASSERT_GE(after.size(), 12u);
  EXPECT_EQ(static_cast<unsigned char>(after[10]) | (static_cast<unsigned char>(after[11]) << 8),
            original().record_length());
}

}  // namespace
}  // namespace jq
