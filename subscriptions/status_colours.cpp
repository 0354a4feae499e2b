/*
 * Turns a record's days left into a nearness and that nearness into the status cell's colours. A
 * record with no readable due date is coloured as Later, which leaves both colours invalid.
 */
#include "subscriptions/status_colours.h"

#include "subscriptions/subscription_status.h"

namespace oskavin {

std::optional<Nearness> nearness(const QDate &today, const RecordView &record)
{
    const std::optional<qint64> days = days_left(today, record);
    if (!days)
        return std::nullopt;
    return nearness_of_days(*days);
}

// With the default 7, days 1 to 7 are Soon and day 8 is Later; a soon_days of 0 makes nothing
// Soon, since day 0 is caught as Today first.
Nearness nearness_of_days(qint64 days_left, qint64 soon_days)
{
    if (days_left < 0)
        return Nearness::Overdue;
    if (days_left == 0)
        return Nearness::Today;
    return days_left <= soon_days ? Nearness::Soon : Nearness::Later;
}

CellColours status_colours(const QDate &today, const RecordView &record)
{
    return nearness_colours(nearness(today, record).value_or(Nearness::Later));
}

CellColours nearness_colours(Nearness nearness)
{
    // Light tints of red, orange and yellow with dark text of the same hue,
    // readable on the white table.
    switch (nearness) {
    case Nearness::Overdue:
        return {QColor(0x9b, 0x1c, 0x1c), QColor(0xfd, 0xe2, 0xe1)};
    case Nearness::Today:
        return {QColor(0x8a, 0x3c, 0x00), QColor(0xff, 0xe3, 0xc7)};
    case Nearness::Soon:
        return {QColor(0x6b, 0x4f, 0x00), QColor(0xff, 0xf4, 0xc2)};
    case Nearness::Later:
        break;
    }
    return {};
}

} // namespace oskavin
