#pragma once

#include "store/document.h"

#include <string>

namespace oskavin {

// The text a record holds under `key`: a text as it is, nothing for a
// missing member, and the JSON of any other value.
std::string member_text(const Document &record, const char *key);

// Every record, in the list's order, as a CSV file: UTF-8 with a byte-order
// mark, a heading row, then one row per record with one column per member
// the program knows. Texts that a spreadsheet would run as formulas carry
// an apostrophe in front.
std::string subscriptions_csv(const Document *records);

} // namespace oskavin
