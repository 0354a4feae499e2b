#pragma once

#include "store/document.h"

#include <QString>

#include <cstddef>

namespace oskavin {

class ClientStore;

// How many of the newest log entries the log tab shows.
inline constexpr std::size_t LOG_ENTRIES_SHOWN = 400;

// The index of the oldest entry shown of a log of `count` entries.
inline constexpr std::size_t first_shown_entry(std::size_t count)
{
    return count > LOG_ENTRIES_SHOWN ? count - LOG_ENTRIES_SHOWN : 0;
}

// The log tab's text: the newest LOG_ENTRIES_SHOWN entries of the document's
// `logs`, oldest first, one "[time] action" line each, or "Chưa có nhật ký."
// when there are none. A `logs` that is not an array has no entries.
QString log_text(const Document &doc);
// The same for the store's log, which reads only the entries shown.
QString log_text(const ClientStore &store);

// One line of the log tab, without its line break. Entries this program never
// writes still give a line: a value that is not text shows as its JSON text,
// a missing one as nothing, and an entry that is not an object as its JSON
// text in the place of the action. The time and the action are each cut to
// what a line shows (shown_text).
QString log_line(const Document &entry);

} // namespace oskavin
