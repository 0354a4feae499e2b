/*
 * Month arithmetic for renewals and the YYYY-MM-DD text they write.
 */
#include "subscriptions/renewal.h"

#include <algorithm>

namespace oskavin {

QDate add_months(const QDate &from, int months)
{
    if (!from.isValid() || from.year() < 1)
        return {};
    // Months are counted from year 0: 2025-11-30 plus 3 months gives 24313, which is 2026-02, and
    // the day is cut to 28.
    const qint64 count = qint64(from.year()) * 12 + (from.month() - 1) + months;
    // A count below 12 means a year below 1, which is refused.
    if (count < 12)
        return {};
    const int year = static_cast<int>(count / 12);
    const int month = static_cast<int>(count % 12) + 1;
    const int last = QDate(year, month, 1).daysInMonth();
    return QDate(year, month, std::min(from.day(), last));
}

QDate renewed_expiry(const QDate &today, const QDate &expiry, int months)
{
    // Counting from today once the expiry has passed.
    const QDate renewed = add_months(expiry < today ? today : expiry, months);
    return renewed.isValid() && renewed.year() <= 9999 ? renewed : QDate();
}

QString date_text(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace oskavin
