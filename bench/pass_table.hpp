// The table both benchmarks walk, and the lock call and locked update of
// their hand-written baselines: NAZWA C(30), KOPIE N(3,0), DATA D(8),
// records of 42 bytes, half of them with KOPIE 0 (to be changed) and half
// with 5.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

constexpr int kNameLength = 30;
constexpr int kKopieOffset = 1 + kNameLength;
constexpr int kRecordLength = 1 + kNameLength + 3 + 8;
constexpr int kHeaderLength = 32 + 3 * 32 + 1;
constexpr std::uint64_t kRecordLockBase = 1000000000ull;  // lock scheme 1
constexpr std::uint64_t kShareByte = 0x7FFFFFFFFFFFFFFEull;

inline std::string descriptor(const char* name, char type, int length) {
  std::string d(32, '\0');
  std::memcpy(d.data(), name, std::strlen(name));
  d[11] = type;
  d[16] = static_cast<char>(length);
  return d;
}

// Half the records hold KOPIE 0 (to be changed), half 5.
inline void build_table(const std::string& path, long records) {
  std::string header(32, '\0');
  header[0] = 0x03;
  header[1] = 124;
  header[2] = 1;
  header[3] = 1;
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
  header[8] = static_cast<char>(kHeaderLength & 0xFF);
  header[9] = static_cast<char>(kHeaderLength >> 8);
  header[10] = static_cast<char>(kRecordLength);
  header += descriptor("NAZWA", 'C', kNameLength) + descriptor("KOPIE", 'N', 3) + descriptor("DATA", 'D', 8) + "\r";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(header.data(), 1, header.size(), f);
  std::string chunk;
  constexpr long kChunk = 10000;
  for (long r = 0; r < records; r += kChunk) {
    chunk.clear();
    for (long i = r; i < std::min(records, r + kChunk); ++i) {
      char rec[kRecordLength + 1];
      std::snprintf(rec, sizeof rec, " %-30.30s%3d20240101", ("pozycja " + std::to_string(i)).c_str(),
                    i % 2 == 0 ? 0 : 5);
      chunk.append(rec, kRecordLength);
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
  }
  std::fputc(0x1A, f);
  // Both passes start from the same state: every page of the table in the
  // cache and clean, so no write-back of the build runs during a pass.
  std::fflush(f);
  ::fsync(fileno(f));
  std::fclose(f);
}

// One byte of an open-file-description lock, never waiting.
inline bool os_lock(int fd, short type, std::uint64_t offset) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(offset);
  request.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &request) == 0;
}

// KOPIE of a record's bytes.
inline int kopie_of(const char* record) { return std::atoi(std::string(record + kKopieOffset, 3).c_str()); }

// What the protocol does with a record once its lock is held, by hand:
// read it again (another program may have changed KOPIE until the lock was
// granted); if KOPIE still holds 1 or less, write it with KOPIE 2. The
// read under the lock returning the whole record is what shows that the
// record still lies inside the file.
inline void update_locked_record(int fd, off_t offset) {
  char record[kRecordLength];
  if (::pread(fd, record, kRecordLength, offset) != kRecordLength) std::abort();
  if (kopie_of(record) > 1) return;
  std::memcpy(record + kKopieOffset, "  2", 3);
  record[0] = record[0] == '*' ? '*' : ' ';
  if (::pwrite(fd, record, kRecordLength, offset) != kRecordLength) std::abort();
}

}  // namespace bench
