#include "subscriptions/subscription_status.h"

#include "billing/billing.h"
#include "ui/shown_text.h"

namespace oskavin {

namespace {

const Document *field(const Document &record, const char *key)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

} // namespace

QString record_text(const Document &record, const char *key)
{
    const Document *value = field(record, key);
    if (!value)
        return {};
    const std::string text = value->is_string() ? value->get_ref<const std::string &>() : value->dump();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString record_cell_text(const Document &record, const char *key)
{
    const Document *value = field(record, key);
    return value ? shown_value(*value) : QString();
}

std::optional<QDate> expiry_date(const Document &record)
{
    return record_expiry(record);
}

std::optional<qint64> days_left(const QDate &today, const Document &record)
{
    const std::optional<QDate> date = due_date(today, record);
    if (!date)
        return std::nullopt;
    return today.daysTo(*date);
}

QString subscription_status(const QDate &today, const Document &record)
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

QString status_tooltip(const QDate &today, const Document &record)
{
    const QString status = subscription_status(today, record);
    if (!record_auto_renew(record))
        return status;
    const std::optional<QDate> due = due_date(today, record);
    return due ? status + QStringLiteral(u" · tự động gia hạn ngày %1").arg(due->toString(Qt::ISODate)) : status;
}

QString price_edit_text(const Document &record)
{
    const std::optional<Money> price = record_price(record).value;
    return price ? money_text(*price) : QString();
}

} // namespace oskavin
