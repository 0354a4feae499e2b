#pragma once

#include <QDate>
#include <QString>

namespace oskavin {

// What the renewal menu offers, in its order.
struct RenewalPeriod {
    int months;
    const char16_t *label;
};
inline constexpr RenewalPeriod RENEWAL_PERIODS[] = {
    {1, u"Thêm 1 tháng"}, {3, u"Thêm 3 tháng"}, {6, u"Thêm 6 tháng"}, {12, u"Thêm 1 năm"}};

// The same day `months` later; a day the month lacks becomes its last day
// (31 January + 1 month = 28 or 29 February).
QDate add_months(const QDate &from, int months);

// The expiry a renewal gives: counted from the old expiry while that is today
// or later, from today once it has passed. Invalid when the new date would
// not fit the four digits of a year that parse_date reads.
QDate renewed_expiry(const QDate &today, const QDate &expiry, int months);

// "YYYY-MM-DD", the form a renewal writes.
QString date_text(const QDate &date);

} // namespace oskavin
