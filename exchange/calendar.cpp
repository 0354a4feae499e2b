#include "exchange/calendar.h"

#include "billing/billing.h"
#include "exchange/subscription_columns.h"
#include "product/identity.h"
#include "text/text.h"

#include <QCryptographicHash>
#include <QString>

#include <map>
#include <optional>

namespace oskavin {

namespace {

std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string date_value(const QDate &date)
{
    return date.toString(QStringLiteral("yyyyMMdd")).toStdString();
}

// The same for the same name and place, whatever else the list holds.
std::string event_uid(const std::string &service, std::size_t place)
{
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(service), QCryptographicHash::Sha256);
    return hash.toHex().left(32).toStdString() + '-' + std::to_string(place) + '@' + utf8(QString::fromUtf16(APP_ID));
}

std::string alarm_trigger(int lead_days)
{
    return lead_days == 0 ? std::string("PT0S") : "-P" + std::to_string(lead_days) + 'D';
}

// The repeat rule of a package billed every `cycle` from `first`, on the
// billing day `day` of the month. A day that not every month has (29 to 31)
// repeats on that day or on the month's last day when the month is shorter:
// the last of the days from the 28th to it that the month holds.
std::string repeat_rule(Cycle cycle, const QDate &first, int day)
{
    if (cycle == Cycle::Weekly)
        return "FREQ=WEEKLY";
    const int months = cycle_months(cycle);
    std::string rule = months == 12 ? "FREQ=YEARLY" : "FREQ=MONTHLY";
    if (months != 1 && months != 12)
        rule += ";INTERVAL=" + std::to_string(months);
    if (day >= 29) {
        rule += ";BYMONTHDAY=28";
        for (int d = 29; d <= day; ++d)
            rule += ',' + std::to_string(d);
        if (months == 12)
            rule += ";BYMONTH=" + std::to_string(first.month());
        rule += ";BYSETPOS=-1";
    }
    return rule;
}

} // namespace

std::string calendar_text_value(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            out.append("\\\\");
            break;
        case ';':
            out.append("\\;");
            break;
        case ',':
            out.append("\\,");
            break;
        case '\r':
            // CR LF is one line break.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out.append("\\n");
            break;
        case '\n':
            out.append("\\n");
            break;
        default:
            // Other control characters are not allowed in a TEXT value.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                out.push_back(' ');
            else
                out.push_back(c);
        }
    }
    return out;
}

void append_content_line(std::string &out, std::string_view name, std::string_view value)
{
    std::string line;
    line.reserve(name.size() + 1 + value.size());
    line.append(name).push_back(':');
    line.append(value);
    // Each folded line holds at most 75 octets, the leading blank of a
    // continuation included; a fold never falls inside a UTF-8 sequence.
    std::size_t start = 0;
    std::size_t room = 75;
    while (line.size() - start > room) {
        std::size_t cut = start + room;
        while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line, start, cut - start).append("\r\n ");
        start = cut;
        room = 74;
    }
    out.append(line, start, std::string::npos).append("\r\n");
}

CalendarFile subscriptions_calendar(const Document *records, const QDateTime &now)
{
    CalendarFile file;
    std::string &out = file.text;
    append_content_line(out, "BEGIN", "VCALENDAR");
    append_content_line(out, "VERSION", "2.0");
    append_content_line(out, "PRODID", "-//OSKAVIN//" + utf8(QString::fromUtf16(APP_NAME)) + ' '
                                           + utf8(QString::fromUtf16(VERSION)) + "//VI");
    append_content_line(out, "CALSCALE", "GREGORIAN");
    append_content_line(out, "METHOD", "PUBLISH");
    const std::string stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toStdString();
    // How many packages of each name came before.
    std::map<std::string, std::size_t> seen;
    if (records) {
        for (const Document &record : *records) {
            const std::string service = member_text(record, "service");
            const std::size_t place = ++seen[service];
            const std::optional<QDate> expiry = record_expiry(record);
            // A package that renews by itself is shown on its next renewal.
            const std::optional<QDate> date = due_date(now.date(), record);
            if (!expiry || !date || !date->isValid()) {
                ++file.left_out;
                continue;
            }
            ++file.events;
            const bool renews = record_auto_renew(record);
            const Cycle cycle = record_cycle(record).value;
            const std::string summary = calendar_text_value(service + (renews ? " gia hạn" : " hết hạn"));
            append_content_line(out, "BEGIN", "VEVENT");
            append_content_line(out, "UID", event_uid(service, place));
            append_content_line(out, "DTSTAMP", stamp);
            append_content_line(out, "DTSTART;VALUE=DATE", date_value(*date));
            append_content_line(out, "DTEND;VALUE=DATE", date_value(date->addDays(1)));
            if (cycle != Cycle::None) {
                const int billing_day = record_billing_day(record);
                append_content_line(out, "RRULE", repeat_rule(cycle, *date, billing_day > 0 ? billing_day : expiry->day()));
            }
            append_content_line(out, "SUMMARY", summary);
            const std::string note = member_text(record, "note");
            if (!note.empty())
                append_content_line(out, "DESCRIPTION", calendar_text_value(note));
            append_content_line(out, "TRANSP", "TRANSPARENT");
            append_content_line(out, "BEGIN", "VALARM");
            append_content_line(out, "ACTION", "DISPLAY");
            append_content_line(out, "DESCRIPTION", summary);
            append_content_line(out, "TRIGGER", alarm_trigger(record_remind_days(record).value));
            append_content_line(out, "END", "VALARM");
            append_content_line(out, "END", "VEVENT");
        }
    }
    append_content_line(out, "END", "VCALENDAR");
    return file;
}

} // namespace oskavin
