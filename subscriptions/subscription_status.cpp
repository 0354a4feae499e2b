/*
 * Reads a record's fields and due date into the texts the subscriptions table shows: a field as
 * text or JSON, the days left as a status phrase, the tooltip that adds the renewal date, and the
 * price its editor opens with. Every day count runs from the caller's today to due_date's result,
 * so status text and tooltip agree with days_left.
 */
#include "subscriptions/subscription_status.h"

#include "billing/billing.h"
#include "ui/shown_text.h"

namespace oskavin {

namespace {

Member field(const RecordView &record, const char *key)
{
    return record.member(key);
}

} // namespace

QString record_text(const RecordView &record, const char *key)
{
    const Member value = field(record, key);
    if (!value)
        return {};
    // A string member gives its own characters without quotes; any other value gives its JSON
    // dump.
    const std::string text = value->is_string() ? value->get_ref<const std::string &>() : value->dump();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString record_cell_text(const RecordView &record, const char *key)
{
    const Member value = field(record, key);
    return value ? shown_value(*value) : QString();
}

std::optional<QDate> expiry_date(const RecordView &record)
{
    return record_expiry(record);
}

std::optional<qint64> days_left(const QDate &today, const RecordView &record)
{
    const std::optional<QDate> date = due_date(today, record);
    if (!date)
        return std::nullopt;
    return today.daysTo(*date);
}

QString subscription_status(const QDate &today, const RecordView &record)
{
    return status_text(days_left(today, record));
}

QString status_text(std::optional<qint64> days)
{
    if (!days)
        return QStringLiteral(u"Sai ngày");
    if (*days < 0)
        return QStringLiteral(u"Quá hạn %1 ngày").arg(-*days);
    if (*days == 0)
        return QStringLiteral(u"Hết hạn hôm nay");
    return QStringLiteral(u"%1 ngày").arg(*days);
}

} // namespace oskavin

namespace oskavin {

QString status_tooltip(const QDate &today, const RecordView &record)
{
    const QString status = subscription_status(today, record);
    if (!record_auto_renew(record))
        return status;
    const std::optional<QDate> due = due_date(today, record);
    // The renewal date is due_date's, written in ISO form after a middle dot; with no due date the
    // tooltip is the status alone.
    return due ? status + QStringLiteral(u" · tự động gia hạn ngày %1").arg(due->toString(Qt::ISODate)) : status;
}

QString price_edit_text(const RecordView &record)
{
    const std::optional<Money> price = record_price(record).value;
    return price ? money_text(*price) : QString();
}

} // namespace oskavin
