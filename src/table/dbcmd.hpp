// The table operations the job and the helper library call, on the current
// work area. Each takes and returns Items (a NIL Item is a missing
// argument; an argument of the wrong type counts as missing) and raises its
// failures through the current error handler.
#pragma once

#include <cstdio>
#include <string_view>

#include "runtime/item.hpp"

// <cstdio> defines EOF as a macro, which would turn EOF() below into
// nonsense. It is included first so that no later include brings the macro
// back (its guard is already set); nothing of ours uses the C macro.
#undef EOF

namespace jq {

// Work areas (dbcmd.cpp).
Item DBUSEAREA(const Item& lNewArea = {}, const Item& cDriver = {}, const Item& cName = {}, const Item& cAlias = {},
               const Item& lShared = {}, const Item& lReadOnly = {}, const Item& cCodePage = {});
Item DBCLOSEAREA();
Item NETERR(const Item& lNewValue = {});
Item SELECT(const Item& cAlias = {});
Item __RDDSETDEFAULT(const Item& cDriver = {});
void close_all_areas();
void start_table_drivers();
void stop_table_drivers();

// Records and fields (dbrecord.cpp).
Item EOF();
Item BOF();
Item DBSKIP(const Item& nRecords = {});
Item FIELDPOS(const Item& cName);
Item DBAPPEND(const Item& lUnlockOthers = {});
Item DELETED();
Item RECNO();
Item RECCOUNT();
Item LASTREC();
// A field of the current area named in an expression (KOPIE), read and
// assigned; a name that is no field raises "Variable does not exist".
Item field_get(std::string_view name);
void field_put(std::string_view name, const Item& value);

// Locks (dblock.cpp).
Item RLOCK();
Item LOCK();
Item FLOCK();
Item DBUNLOCK();

}  // namespace jq
