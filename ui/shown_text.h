#pragma once

#include "store/document.h"

#include <QString>
#include <QStringView>

#include <string_view>

namespace oskavin {

// How many UTF-16 units of one text a table cell or a log line shows. Laying
// out megabytes of one line freezes every repaint; the file keeps it whole.
inline constexpr qsizetype SHOWN_TEXT_MAX = 2000;

// `text` as it is shown: whole when it has at most `limit` UTF-16 units, else
// as many of its first characters as fit, cut between two characters as the
// reader sees them (never inside a surrogate pair or before a combining
// mark), followed by "…"; then at most `limit` units, "…" included.
QString shown_text(QStringView text, qsizetype limit = SHOWN_TEXT_MAX);
// The same for UTF-8, of which only what is shown is converted.
QString shown_text(std::string_view utf8, qsizetype limit = SHOWN_TEXT_MAX);
// A value of the document as a cell or a line shows it: text as it is, any
// other value as one line of JSON, each shortened as above. The document only
// holds valid UTF-8, but a bad byte must not stop a view from being built.
QString shown_value(const Document &value);

} // namespace oskavin
