#pragma once

#include "store/document.h"
#include "store/written_record.h"

#include <QColor>
#include <QDate>

#include <optional>

namespace oskavin {

// How near its expiry a record is, as the status column colours it.
enum class Nearness { Overdue, Today, Soon, Later };

// Records expiring within this many days count as soon.
inline constexpr qint64 SOON_DAYS = 7;

// Nothing for a record with no readable expiry date.
std::optional<Nearness> nearness(const QDate &today, const RecordView &record);
// Soon is within `soon_days`: the tints' 7, or a package's own lead time
// for its warnings (0: never before the day).
Nearness nearness_of_days(qint64 days_left, qint64 soon_days = SOON_DAYS);

// The status cell's text and background colours; both invalid for a record
// that is not near its expiry. Each text colour keeps a contrast of at least
// 4.5:1 against its background.
struct CellColours {
    QColor text;
    QColor background;
};
CellColours status_colours(const QDate &today, const RecordView &record);
CellColours nearness_colours(Nearness nearness);

} // namespace oskavin
