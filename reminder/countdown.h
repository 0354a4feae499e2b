#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <limits>
#include <optional>

namespace oskavin {

// The most minutes whose seconds still fit the count.
inline constexpr std::int64_t MAX_MINUTES = std::numeric_limits<std::int64_t>::max() / 60;

// Reads the minutes field: a whole decimal number above 0, with the app's
// white space around it, one leading sign, and single underscores between
// ASCII digits ("4_5" is 45). Anything else, 0 or less, or more than
// MAX_MINUTES gives nothing.
std::optional<std::int64_t> parse_minutes(QStringView text);

// The clock of the break reminder: hours, minutes and seconds, each at least
// two digits; the hours are not limited. `seconds` is not negative.
QString clock_text(std::int64_t seconds);

} // namespace oskavin
