/*
 * Checks one trimmed entry against the add's rules and gives the title and message of the box that
 * refuses it, or nothing when it passes.
 */
#include "subscriptions/entry_rules.h"

#include "text/text.h"

namespace oskavin {

std::optional<Refusal> refusal(const QString &typed, bool required, bool date)
{
    // The missing-text check comes first, so an empty required expiry gets this message rather
    // than the date-format one.
    if (required && typed.isEmpty())
        return Refusal{QStringLiteral(u"Thiếu thông tin"), QStringLiteral(u"Vui lòng nhập tên gói và ngày hết hạn.")};
    if (date) {
        try {
            // The parsed date is dropped: only whether parse_date throws DateError matters here.
            parse_date(typed);
        } catch (const DateError &) {
            return Refusal{QStringLiteral(u"Sai định dạng"),
                           QStringLiteral(u"Ngày hết hạn phải có dạng YYYY-MM-DD, ví dụ 2026-08-15.")};
        }
    }
    return std::nullopt;
}

Refusal price_refusal()
{
    return {QStringLiteral(u"Sai định dạng"), QStringLiteral(u"Giá phải là một số, ví dụ 79.000.")};
}

} // namespace oskavin
