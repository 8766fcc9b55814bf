// Message and question windows of the helper module "_fun1": a framed
// window in rows 15 to 19, columns 30 to 72, that puts colours and cursor
// back when done.
#pragma once

#include <span>

#include "runtime/item.hpp"

namespace jq {

// _OKNO_(text [, wait [, ...]]): the number of arguments decides the wait;
// see message_window.cpp. Always true.
Item _OKNO_(std::span<const Item> arguments);

// OKNO(question, answer [, skip]): a yes/no question; true for "T".
Item OKNO(std::span<const Item> arguments);

// The text column that centres a text in columns 31 to 71.
int window_text_column(std::size_t length);

}  // namespace jq
