#include "exchange/calendar.h"

#include "exchange/subscription_columns.h"
#include "product/identity.h"
#include "text/text.h"

#include <QCryptographicHash>
#include <QString>

#include <map>

namespace oskavin {

namespace {

// How many days ahead a package's reminder comes when it has no lead time.
constexpr int DEFAULT_LEAD_DAYS = 7;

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
            QDate date;
            if (record.is_object()) {
                const auto expiry = record.find("expiry");
                if (expiry != record.end() && expiry->is_string()) {
                    try {
                        date = parse_date(QString::fromStdString(expiry->get<std::string>()));
                    } catch (const DateError &) {
                    }
                }
            }
            if (!date.isValid()) {
                ++file.left_out;
                continue;
            }
            ++file.events;
            const std::string summary = calendar_text_value(service + " hết hạn");
            append_content_line(out, "BEGIN", "VEVENT");
            append_content_line(out, "UID", event_uid(service, place));
            append_content_line(out, "DTSTAMP", stamp);
            append_content_line(out, "DTSTART;VALUE=DATE", date_value(date));
            append_content_line(out, "DTEND;VALUE=DATE", date_value(date.addDays(1)));
            append_content_line(out, "SUMMARY", summary);
            const std::string note = member_text(record, "note");
            if (!note.empty())
                append_content_line(out, "DESCRIPTION", calendar_text_value(note));
            append_content_line(out, "TRANSP", "TRANSPARENT");
            append_content_line(out, "BEGIN", "VALARM");
            append_content_line(out, "ACTION", "DISPLAY");
            append_content_line(out, "DESCRIPTION", summary);
            append_content_line(out, "TRIGGER", alarm_trigger(DEFAULT_LEAD_DAYS));
            append_content_line(out, "END", "VALARM");
            append_content_line(out, "END", "VEVENT");
        }
    }
    append_content_line(out, "END", "VCALENDAR");
    return file;
}

} // namespace oskavin
