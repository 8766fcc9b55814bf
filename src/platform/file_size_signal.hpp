// The file-size limit as an error, not a signal.
#pragma once

namespace jq::platform {

// A write that meets the process's file-size limit (RLIMIT_FSIZE on POSIX)
// must fail like a full disk, so the engine can put the record back and
// report it, instead of the process being killed half-way through the
// record by SIGXFSZ. Called once, first thing at start-up. Windows has no
// such signal: nothing to do there.
void make_file_size_limit_an_error();

}  // namespace jq::platform
