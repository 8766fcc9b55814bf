// The tables this run never got to open because the system refused them:
// in use elsewhere (a sharing violation) or access denied. Both reach the
// error handler as OS code 32, which it takes quietly, and the open helper
// then does without the table; a run without a screen must still be able
// to say which table it did without and why, so the reason is kept here as
// the system gave it.
#pragma once

#include <string>
#include <vector>

namespace jq {

struct RefusedTable {
  std::string file;  // the name as the OS was given it
  int os_code = 0;   // of the last refusal: 32 in use elsewhere, 5 access denied
};

// What the opens of the data files tell: a successful open of a file
// takes it off the list for the rest of the run (it may have been changed
// since); a refused one puts it there, or updates its reason.
void note_table_opened(const std::string& file);
void note_table_refused(const std::string& file, int os_code);

// The tables refused at least once and never opened, in the order they
// were first tried.
std::vector<RefusedTable> tables_never_opened();

// A fresh record (a new run in the same process: tests).
void forget_open_refusals();

}  // namespace jq
