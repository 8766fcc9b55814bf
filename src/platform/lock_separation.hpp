// Whether the file system under a file keeps the locks of two opens of it
// apart. Every lock of the protocol means something only there: a FUSE
// file system that forwards locks (bindfs --enable-lock-forwarding) takes
// each one in its own daemon, as that daemon's, so the locks of all the
// programs that use the mount belong to one owner and never conflict, and
// an exclusive open or a record lock keeps nobody out.
//
// Two opens of one file conflict on every file system that keeps locks:
// two open file descriptions on POSIX, two handles on Windows, even inside
// one process. So a second open of the file, made here and dropped at
// once, asks for the share byte exclusively while the caller holds it
// through its own open; where that would be granted, locks protect
// nothing. It costs an open, one lock call (and its release where it was
// granted) and a close, once per open of a table.
#pragma once

#include <cstdint>
#include <string>

namespace jq::platform {

enum class LockSeparation : std::uint8_t {
  kept,      // the second open was refused the byte (or the file itself)
  not_kept,  // the second open would have had the byte: locks mean nothing
  unknown,   // the second open or its request failed for another reason
};

// To be called while an open of `name` (File::open) holds the share byte.
// The answer is about that moment and that file only.
LockSeparation probe_lock_separation(const std::string& name);

}  // namespace jq::platform
