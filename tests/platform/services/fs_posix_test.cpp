// The files the program empties or writes beside the table, on POSIX: a
// name that a neighbour on the share made a symbolic link (to a file
// elsewhere, or to nothing) or a FIFO is refused at once by each way the
// program empties or writes such a file, and left as it was; a file that a
// file-size limit keeps the bytes from is removed again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/file.hpp"
#include "platform/fs.hpp"
#include "platform/os_code.hpp"
#include "support/temp_dir.hpp"

namespace jq::platform {
namespace {

TEST(PlainFileTest, LinksAndFifosAreRefusedAndLeftAsTheyWere) {
  const std::pair<const char*, std::function<bool(const std::string&)>> writers[] = {
      {"truncate_if_exists", [](const std::string& name) { return truncate_if_exists(name); }},
      {"replace_plain_file", [](const std::string& name) { return replace_plain_file(name, "report") == 0; }},
      {"File::create",
       [](const std::string& name) {
         File file;
         const FileStatus status = file.create(name, Share::exclusive, true);
         return status.ok() || status.os_code != kOsAccessDenied;
       }},
  };
  for (const auto& [writer, write] : writers) {
    test::TempDir folder;
    test::TempDir elsewhere;
    elsewhere.write("kept", "the runner's own file");
    std::filesystem::create_symlink(elsewhere.path() / "kept", folder.path() / "linked");
    std::filesystem::create_symlink(elsewhere.path() / "made", folder.path() / "dangling");
    ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0666), 0);
    for (const char* name : {"linked", "dangling", "fifo"}) EXPECT_FALSE(write(folder.file(name))) << writer << name;
    EXPECT_EQ(elsewhere.read("kept"), "the runner's own file") << writer;
    EXPECT_FALSE(elsewhere.exists("made")) << writer;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "linked")) << writer;
    EXPECT_TRUE(std::filesystem::is_fifo(folder.path() / "fifo")) << writer;
  }
}

// A symbolic link is a name taken, whether or not it leads anywhere.
TEST(PlainFileTest, ALinkIsANameTaken) {
  test::TempDir folder;
  std::filesystem::create_symlink(folder.path() / "nowhere", folder.path() / "dangling");
  std::filesystem::create_directory(folder.path() / "folder");
  std::filesystem::create_symlink(folder.path() / "folder", folder.path() / "to-a-folder");
  EXPECT_TRUE(names_non_folder(folder.file("dangling")));
  EXPECT_TRUE(names_non_folder(folder.file("to-a-folder")));
}

// The internal error's report under a file-size limit it does not fit in
// (SIGXFSZ ignored, as the program ignores it): no part of it is left,
// whether the file was new or an old report was being replaced.
TEST(PlainFileTest, AReportThatDoesNotFitIsRemoved) {
  for (bool old_report : {false, true}) {
    SCOPED_TRACE(old_report ? "replacing an old report" : "a new file");
    test::TempDir folder;
    if (old_report) folder.write("error.log", "old report\r\n");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{512, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int code = replace_plain_file(folder.file("error.log"), std::string(2000, 'r'));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(code, kOsDiskFull);
    EXPECT_FALSE(folder.exists("error.log"));
  }
}

// A folder removed while a process stands in it has no path: nothing may be
// named after it, and absolute names are untouched by it.
TEST(AbsoluteNameTest, ARemovedCurrentFolderGivesNoName) {
  test::TempDir outer;
  const std::filesystem::path gone = outer.path() / "gone";
  std::filesystem::create_directory(gone);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(gone);
  std::filesystem::remove(gone);
  const std::optional<std::string> relative = absolute_name("error.log");
  const std::optional<std::string> absolute = absolute_name("/var/tmp/error.log");
  std::filesystem::current_path(previous);
  EXPECT_EQ(relative, std::nullopt);
  EXPECT_EQ(absolute, "/var/tmp/error.log");
}

}  // namespace
}  // namespace jq::platform
