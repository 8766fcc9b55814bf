// Whole-file services on Windows. Names are ANSI code-page bytes, so the
// ...A entry points take them as they are. GetLastError codes are returned
// unchanged.
#include "platform/fs.hpp"

#include "platform/win32/plain_file.hpp"
#include "platform/win32/windows_api.hpp"

namespace jq::platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD attributes(const std::string& name) { return GetFileAttributesA(name.c_str()); }

// Closes the handle when the scope ends, whichever way it ends.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// 0, or the code of the first failed write.
int write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return static_cast<int>(GetLastError());
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return 0;
}

HANDLE open_for_writing(const std::string& name, DWORD disposition) {
  return CreateFileA(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, disposition, win32::kPlainFileFlags, nullptr);
}

// Empties a file just opened by open_for_writing, if it is a plain file
// (see plain_file.hpp): nothing is emptied before the handle has been
// looked at. 0, or the OS code of the failure.
int empty_plain_file(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  if (!win32::is_lone_side_file(file)) return ERROR_ACCESS_DENIED;
  if (!SetEndOfFile(file)) return static_cast<int>(GetLastError());
  return 0;
}

// Empties a file open for writing from its first byte. True when emptied.
bool empty_from_start(HANDLE file) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

}  // namespace

bool file_exists(const std::string& name) {
  DWORD a = attributes(name);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool is_directory(const std::string& name) {
  DWORD a = attributes(name);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool truncate_if_exists(const std::string& name) {
  // OPEN_EXISTING fails on a missing file instead of creating it.
  OwnedHandle file(open_for_writing(name, OPEN_EXISTING));
  return empty_plain_file(file.get()) == 0;
}

int replace_plain_file(const std::string& name, std::string_view bytes) {
  int code = 0;
  {
    OwnedHandle file(open_for_writing(name, OPEN_ALWAYS));
    code = empty_plain_file(file.get());
    if (code != 0) return code;
    code = write_all(file.get(), bytes);
    // A file the bytes did not all reach says less than nothing: a reader
    // would take the part for the whole. It goes, emptied first so that
    // only an empty file is ever removed.
    if (code == 0 || !empty_from_start(file.get())) return code;
  }
  remove_empty_side_file(name);
  return code;
}

bool names_non_folder(const std::string& name) {
  // A reparse point is a link, whatever it leads to; its own attributes
  // are read, not its target's.
  const DWORD a = attributes(name);
  return a != INVALID_FILE_ATTRIBUTES &&
         ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (a & FILE_ATTRIBUTE_DIRECTORY) == 0);
}

bool remove_empty_side_file(const std::string& name) {
  // Opened for deletion: refused while any other program has the file open
  // without letting it be deleted, as every open of this program does.
  // The file marked here is the one looked at, whatever the name leads to
  // by then; it goes when this handle closes.
  OwnedHandle file(CreateFileA(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, win32::kPlainFileFlags, nullptr));
  if (!file.valid() || !win32::is_lone_side_file(file.get())) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart != 0) return false;
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  return SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

int write_file(const std::string& name, std::string_view bytes, bool append) {
  // Appending with FILE_APPEND_DATA only makes every write land at the end
  // of the file as it is at that moment, even when another program appends
  // to the same log in between.
  DWORD access = append ? FILE_APPEND_DATA : GENERIC_WRITE;
  DWORD disposition = append ? OPEN_ALWAYS : CREATE_ALWAYS;
  OwnedHandle file(CreateFileA(name.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return static_cast<int>(GetLastError());
  return write_all(file.get(), bytes);
}

int make_directory(const std::string& name) {
  if (CreateDirectoryA(name.c_str(), nullptr)) return 0;
  return static_cast<int>(GetLastError());  // 183 exists, 3 parent missing
}

std::optional<std::string> absolute_name(const std::string& name) {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetFullPathNameA(name.c_str(), sizeof(path), path, nullptr);
  if (length == 0 || length >= sizeof(path)) return std::nullopt;
  return std::string(path, length);
}

bool drive_ready(char drive_letter) {
  if (drive_letter == '\0') return true;  // the current drive is current already
  // A drive without a medium would otherwise make Windows ask the user,
  // in a box, to insert one.
  const UINT previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  char saved[MAX_PATH + 1] = {};
  const DWORD saved_length = GetCurrentDirectoryA(sizeof(saved), saved);
  const char drive[3] = {drive_letter, ':', '\0'};
  const bool ready = SetCurrentDirectoryA(drive) != 0;
  if (ready && saved_length > 0 && saved_length < sizeof(saved)) SetCurrentDirectoryA(saved);
  SetErrorMode(previous_mode);
  return ready;
}

}  // namespace jq::platform
