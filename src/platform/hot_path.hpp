// JQ_HOT_PATH marks the functions the job's pass runs for every record.
// GCC puts them in .text.hot, which the linker gathers in one stretch of
// the program's text, so that the work between two system calls of the
// pass touches a few pages of code rather than a page for nearly every
// function. On a kernel with page-table isolation and no process-context
// identifiers (common in virtual machines) each system call drops the
// process's address translations, and every page touched after it costs a
// page-table walk.
//
// The test JobBudget (tests/budget) measures the stretch of code a record
// runs in the Linux build and names the functions on each of its pages: a
// function that joins the pass without the mark shows there on a page of
// its own. No test measures the Windows build's layout, so the Windows
// binding's functions carry no mark.
#pragma once

#if defined(__GNUC__)
#define JQ_HOT_PATH [[gnu::hot]]
#else
#define JQ_HOT_PATH
#endif
