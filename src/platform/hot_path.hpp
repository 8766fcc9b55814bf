// JQ_HOT_PATH marks the functions the job's pass runs for every record.
// The compiler gathers them in one stretch of the program's text, so that
// the work between two system calls of the pass touches a few pages of
// code rather than a page for nearly every function. On a kernel with
// page-table isolation and no process-context identifiers (common in
// virtual machines) each system call drops the process's address
// translations, and every page touched after it costs a page-table walk:
// measured on such a machine, that was as much of the pass's own time as
// all of its instructions.
//
// JQ_COLD_PATH marks the functions that only run when something has gone
// wrong (building and raising an error). The compiler then takes every
// path that leads to one as unlikely and moves it out of the hot functions
// into a stretch of its own, so the hot stretch holds what a pass runs.
#pragma once

#if defined(__GNUC__)
#define JQ_HOT_PATH [[gnu::hot]]
#define JQ_COLD_PATH [[gnu::cold]]
#else
#define JQ_HOT_PATH
#define JQ_COLD_PATH
#endif
