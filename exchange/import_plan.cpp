/*
 * Turns an import file's bytes into an ImportPlan without changing the list. plan_import checks
 * the size, drops a byte-order mark and checks the UTF-8. It then sends text that starts with { or
 * [ to plan_data_file and anything else to plan_csv. Both readers hand each row or record to one
 * Collector, which trims and checks the three texts, counts what it refuses and drops what an
 * earlier row already gave by its key_of key. duplicate_key builds that same key from a stored
 * record, so leave_out_known can later drop packages the list already holds.
 */
#include "exchange/import_plan.h"

#include "billing/billing.h"
#include "exchange/csv.h"
#include "store/written_form.h"
#include "text/text.h"

#include <functional>
#include <optional>

namespace oskavin {

namespace {

QString from_utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string to_utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_utf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The lead byte fixes the length and the allowed range of the second byte; later bytes
        // need only be 10xxxxxx. For example é is C3 A9: C3 gives length 2 and A9 lies in 80..BF.
        // E0 raises the low end to A0 against overlong forms, ED lowers the high end to 9F against
        // surrogates, and F0 and F4 bound four-byte forms to U+10000..U+10FFFF.
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            // Bytes 80..C1 cannot lead (continuations, or overlong two-byte forms), and F5..FF
            // would go past U+10FFFF.
            return false;
        }
        // The length is checked first so that neither p[1] nor the later bytes are read past the
        // end.
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += length;
    }
    return true;
}

// The text trimmed of white space at both ends; most texts have none, and
// only those that may are looked at as UTF-16.
QString trimmed(std::string_view text)
{
    // A printable ASCII byte other than space at each end means there is nothing to trim, so the
    // costly UTF-16 trim is skipped; an empty text takes the full path.
    const auto plain = [](unsigned char c) { return c > 0x20 && c < 0x7f; };
    if (!text.empty() && plain(static_cast<unsigned char>(text.front())) && plain(static_cast<unsigned char>(text.back())))
        return from_utf8(text);
    return trim_white_space(from_utf8(text));
}

// Two packages are the same when their names are and their dates fall on
// the same day; an unreadable date counts by its text.
std::string key_of(const std::string &name, const QDate &day, const std::string &expiry)
{
    // A readable date gives its Julian day, so two spellings of one day share a key. An unreadable
    // one gives its text after a tab, which no day number holds, so its key never meets a readable
    // date's key.
    return name + '\n' + (day.isValid() ? std::to_string(day.toJulianDay()) : '\t' + expiry);
}

// Collects the packages the rows give and why the others give none.
class Collector {
public:
    // The plan is filled in place through the reference; `keys_` lives only as long as this
    // Collector, so it catches duplicates within one file.
    explicit Collector(ImportPlan &plan) : plan_(plan) {}

    void unusable(const QString &where, const QString &why)
    {
        // Every refusal is counted, but only the first IMPORT_REASONS_KEPT reasons are kept for
        // the preview.
        ++plan_.unusable;
        if (static_cast<std::size_t>(plan_.reasons.size()) < IMPORT_REASONS_KEPT)
            plan_.reasons << where + QStringLiteral(": ") + why;
    }

    // Trims the three texts and checks them under the add's rules; a good
    // package that no earlier row gave is kept with the members it holds.
    void offer(const QString &where, Document record, const QString &service, const QString &expiry,
               const QString &note, const QString &extra_error = {}, const Document &extra = {})
    {
        const QString name = trimmed_text(service);
        const QString date = trimmed_text(expiry);
        const QString text = trimmed_text(note);
        // The checks run in a fixed order and the first that fails names the row's reason. A row
        // with no name and a bad price is reported for the name, since the billing error waits
        // until the three texts pass.
        if (name.isEmpty())
            return unusable(where, QStringLiteral(u"thiếu tên gói"));
        if (date.isEmpty())
            return unusable(where, QStringLiteral(u"thiếu ngày hết hạn"));
        QDate day;
        try {
            day = parse_date(date);
        } catch (const DateError &) {
            return unusable(where, QStringLiteral(u"ngày hết hạn không hợp lệ"));
        }
        if (name.size() > IMPORT_TEXT_MAX_UNITS || text.size() > IMPORT_TEXT_MAX_UNITS)
            return unusable(where, QStringLiteral(u"văn bản dài quá %1 ký tự").arg(IMPORT_TEXT_MAX_UNITS));
        if (!extra_error.isEmpty())
            return unusable(where, extra_error);
        std::string service_text = to_utf8(name);
        std::string expiry_text = to_utf8(date);
        std::string key = key_of(service_text, day, expiry_text);
        // The key goes into the set only for a package that passed every check, so a refused row
        // never hides a later good one with the same name and day.
        if (!keys_.insert(key).second) {
            ++plan_.duplicates;
            return;
        }
        // The trimmed texts replace whatever the record held under these names; a data file's
        // other members stay as they were.
        record["service"] = std::move(service_text);
        record["expiry"] = std::move(expiry_text);
        record["note"] = to_utf8(text);
        // Only an object's members are copied, so a default `extra` adds nothing; a billing member
        // overwrites one the record already had.
        if (extra.is_object())
            for (const auto &[key, value] : extra.items())
                record[key] = value;
        plan_.adds.push_back(std::move(record));
        // `keys` is pushed together with `adds`, so the two stay in step for leave_out_known.
        plan_.keys.push_back(std::move(key));
    }

private:
    static QString trimmed_text(const QString &text)
    {
        // Text with no white space at either end comes back as it is; an empty text goes to
        // trim_white_space.
        if (!text.isEmpty() && !is_white_space(text.front().unicode()) && !is_white_space(text.back().unicode()))
            return text;
        return trim_white_space(text);
    }

    ImportPlan &plan_;
    std::unordered_set<std::string> keys_;
};

QString folded_heading(std::string_view heading)
{
    // Headings are trimmed and case-folded, so " Name " and "NAME" both match name.
    return trim_white_space(from_utf8(heading)).toCaseFolded();
}

int find_column(const std::vector<std::string> &headings, std::initializer_list<const char16_t *> names)
{
    // Names are tried in the order given and the first that matches any heading wins, so the order
    // states a preference. With headings name and Tên, the name list finds Tên (column 1) before
    // name (column 0). Returns -1 when none matches.
    for (const char16_t *name : names) {
        const QString wanted = QString::fromUtf16(name).toCaseFolded();
        for (std::size_t i = 0; i < headings.size(); ++i)
            if (folded_heading(headings[i]) == wanted)
                return static_cast<int>(i);
    }
    return -1;
}

// The billing columns of a row, read as the form reads what a user types.
struct BillingColumns {
    // Each is a column index, or -1 where the heading row has none; the cell reader gives an empty
    // text for -1.
    int price = -1;
    int currency = -1;
    int cycle = -1;
    int auto_renew = -1;
    int remind = -1;
};

bool one_of(const QString &text, std::initializer_list<const char16_t *> words)
{
    // Both sides are case-folded, so YES and CÓ match as yes and có do.
    const QString folded = text.toCaseFolded();
    for (const char16_t *word : words)
        if (folded == QString::fromUtf16(word).toCaseFolded())
            return true;
    return false;
}

// The members the billing cells give, in the record's order after the
// note; or why they cannot be read.
QString read_billing(const BillingColumns &columns, const std::function<QString(int)> &cell, Document &extra)
{
    // `extra` starts as an empty object, whatever it held. An empty result means every cell read
    // well; on an error `extra` may hold the members read so far, which offer() then does not use.
    extra = Document::object();
    const QString price_text = cell(columns.price);
    const QString currency_text = cell(columns.currency);
    const QString cycle_text = cell(columns.cycle);
    const QString renews_text = cell(columns.auto_renew);
    const QString remind_text = cell(columns.remind);
    // The currency cell is read only with a price, and a price with no currency cell is in VND.
    QString currency = VND;
    if (!price_text.isEmpty()) {
        if (!currency_text.isEmpty()) {
            const std::optional<QString> code = parse_currency(currency_text);
            if (!code)
                return QStringLiteral(u"tiền tệ không hợp lệ");
            currency = *code;
        }
        // has_cents tells parse_amount whether the currency has a minor unit; the amount comes
        // back in minor units and is written as price_member_text gives it.
        const std::optional<qint64> minor = parse_amount(price_text, has_cents(currency));
        if (!minor)
            return QStringLiteral(u"giá không hợp lệ");
        extra["price"] = price_member_text(Money{*minor, currency});
        // VND is the currency a record has without the member, so it is left out.
        if (currency != VND)
            extra["currency"] = to_utf8(currency);
    }
    Cycle cycle = Cycle::None;
    if (!cycle_text.isEmpty()) {
        bool known = false;
        // A cycle matches by its shown name or by its member text, ignoring case, so both the
        // export's cells and stored member names read back.
        for (const Cycle candidate : CYCLES) {
            const char *member = cycle_member_text(candidate);
            if (cycle_text.compare(cycle_name(candidate), Qt::CaseInsensitive) == 0
                || (member && cycle_text.compare(QLatin1String(member), Qt::CaseInsensitive) == 0)) {
                cycle = candidate;
                known = true;
                break;
            }
        }
        if (!known)
            return QStringLiteral(u"chu kỳ không hợp lệ");
        // A cycle without a member text writes nothing.
        if (const char *member = cycle_member_text(cycle))
            extra["cycle"] = member;
    }
    if (!renews_text.isEmpty()) {
        // Words outside both lists are an error; a no writes nothing.
        const bool yes = one_of(renews_text, {u"có", u"x", u"yes", u"true", u"1"});
        if (!yes && !one_of(renews_text, {u"không", u"no", u"false", u"0"}))
            return QStringLiteral(u"ô tự động gia hạn không hợp lệ");
        // auto_renew is written only with a cycle read from this same row; a yes while the cycle
        // is Cycle::None is dropped.
        if (yes && cycle != Cycle::None)
            extra["auto_renew"] = true;
    }
    if (!remind_text.isEmpty()) {
        // Only up to three ASCII digits pass, so a sign, a space or 1000 fail here before toInt,
        // and "007" reads as 7. The default number of days is not written.
        bool number = remind_text.size() <= 3;
        for (const QChar c : remind_text)
            number = number && c >= u'0' && c <= u'9';
        const int days = number ? remind_text.toInt() : -1;
        if (days < 0 || days > MAX_REMIND_DAYS)
            return QStringLiteral(u"số ngày nhắc trước không hợp lệ");
        if (days != DEFAULT_REMIND_DAYS)
            extra["remind_days"] = days;
    }
    return {};
}

ImportPlan plan_csv(std::string_view text)
{
    // The first row the reader hands over is the heading; the columns are found there once and
    // used for every later row.
    ImportPlan plan;
    Collector collect(plan);
    const char separator = csv_separator(text);
    bool heading_read = false;
    int name_column = -1;
    int expiry_column = -1;
    int note_column = -1;
    BillingColumns billing;
    // A column index outside the row gives an empty cell, so short rows and absent columns read
    // the same. text_of_cell takes off the apostrophe that cell_of_text put in front.
    auto cell = [](const std::vector<std::string> &fields, int column) {
        return column >= 0 && static_cast<std::size_t>(column) < fields.size()
            ? from_utf8(text_of_cell(fields[static_cast<std::size_t>(column)]))
            : QString();
    };
    const std::optional<std::size_t> open = read_csv(text, separator, [&](std::size_t line, std::vector<std::string> &fields) {
        // After a refusal the remaining rows are passed over, since nothing else in the plan
        // counts.
        if (!plan.refusal.isEmpty())
            return;
        if (!heading_read) {
            heading_read = true;
            name_column = find_column(fields, {u"Gói/Nền tảng", u"Tên", u"name", u"service"});
            expiry_column = find_column(fields, {u"Ngày hết hạn", u"expiry", u"date", u"next payment"});
            note_column = find_column(fields, {u"Ghi chú", u"note", u"notes"});
            billing.price = find_column(fields, {u"Giá", u"price"});
            billing.currency = find_column(fields, {u"Tiền tệ", u"currency"});
            billing.cycle = find_column(fields, {u"Chu kỳ", u"cycle"});
            billing.auto_renew = find_column(fields, {u"Tự động gia hạn", u"auto renew"});
            billing.remind = find_column(fields, {u"Nhắc trước", u"remind days"});
            // A missing name column is reported before a missing expiry column; the billing
            // columns are all optional.
            if (name_column < 0)
                plan.refusal = QStringLiteral(u"Tệp CSV không có cột tên gói (Gói/Nền tảng, Tên, name hoặc service).");
            else if (expiry_column < 0)
                plan.refusal = QStringLiteral(u"Tệp CSV không có cột ngày hết hạn (Ngày hết hạn, expiry, date hoặc next payment).");
            return;
        }
        // A row of empty cells is a spreadsheet's blank line.
        bool blank = true;
        for (const std::string &field : fields)
            blank = blank && field.empty();
        if (blank)
            return;
        const QString where = QStringLiteral(u"dòng %1").arg(line);
        Document extra;
        // Billing cells are trimmed here; offer() trims the name, expiry and note cells.
        const QString billing_error = read_billing(
            billing, [&](int column) { return trim_white_space(cell(fields, column)); }, extra);
        collect.offer(where, Document::object(), cell(fields, name_column), cell(fields, expiry_column),
                      cell(fields, note_column), billing_error, extra);
    });
    // A text with no row at all, whether empty or only line breaks, has no heading either, so it
    // is refused as lacking a name column.
    if (!heading_read && plan.refusal.isEmpty())
        plan.refusal = QStringLiteral(u"Tệp CSV không có cột tên gói (Gói/Nền tảng, Tên, name hoặc service).");
    // A quotation still open at the end counts as one unusable row, named by the line it opened
    // on.
    if (plan.refusal.isEmpty() && open)
        collect.unusable(QStringLiteral(u"dòng %1").arg(*open), QStringLiteral(u"dấu ngoặc kép không được đóng"));
    return plan;
}

QString json_member(const Document &record, const char *key, bool &wrong)
{
    // A missing member reads as empty text. One that is present but not a string sets `wrong`,
    // which the caller shares across the three members and never clears.
    const auto it = record.find(key);
    if (it == record.end())
        return {};
    if (!it->is_string()) {
        wrong = true;
        return {};
    }
    return from_utf8(it->get_ref<const std::string &>());
}

ImportPlan plan_data_file(std::string_view text)
{
    ImportPlan plan;
    ReadNotes notes;
    const std::optional<Document> doc = read_client_data(text, &notes);
    // A data file of this program is an object that holds its list of
    // packages itself; the reading adds the default members a file lacks.
    const Document::const_iterator list = doc ? doc->find("subscriptions") : Document::const_iterator();
    // The list must be an array, and its place among the document's members must lie within the
    // member names the reading noted; that tells a list the file itself wrote from one the reading
    // supplied.
    const bool held = doc && list != doc->end() && list->is_array()
        && static_cast<std::size_t>(std::distance(doc->begin(), list)) < notes.member_name_ends.size();
    if (!held) {
        plan.refusal = QStringLiteral(u"Tệp JSON này không phải tệp dữ liệu của phần mềm.");
        return plan;
    }
    Collector collect(plan);
    // Places count from 1 and include refused records, so a message names the record by its place
    // in the file.
    std::size_t place = 0;
    for (const Document &record : *list) {
        const QString where = QStringLiteral(u"gói thứ %1").arg(++place);
        if (!record.is_object()) {
            collect.unusable(where, QStringLiteral(u"không phải một gói"));
            continue;
        }
        bool wrong = false;
        const QString service = json_member(record, "service", wrong);
        const QString expiry = json_member(record, "expiry", wrong);
        const QString note = json_member(record, "note", wrong);
        if (wrong) {
            collect.unusable(where, QStringLiteral(u"tên, ngày hết hạn hoặc ghi chú không phải văn bản"));
            continue;
        }
        // The record itself goes in, so members beyond the three texts travel with the package.
        collect.offer(where, record, service, expiry, note);
    }
    return plan;
}

} // namespace

std::string duplicate_key(const Document &record)
{
    // Anything that is not an object, or a member that is not a string, reads as empty text.
    const auto text = [&record](const char *key) -> std::string_view {
        if (!record.is_object())
            return {};
        const auto it = record.find(key);
        return it != record.end() && it->is_string() ? std::string_view(it->get_ref<const std::string &>())
                                                     : std::string_view();
    };
    // The texts are trimmed as offer() trims them, so a stored record and an imported row of the
    // same package give equal keys. A date that parse_date refuses leaves `day` invalid, and the
    // key falls back to the text.
    const std::string expiry = to_utf8(trimmed(text("expiry")));
    QDate day;
    try {
        day = parse_date(from_utf8(expiry));
    } catch (const DateError &) {
    }
    return key_of(to_utf8(trimmed(text("service"))), day, expiry);
}

ImportPlan too_large_import()
{
    ImportPlan plan;
    // IMPORT_MAX_BYTES >> 20 gives whole megabytes: 256u << 20 shifted back gives 256.
    plan.refusal = QStringLiteral(u"Tệp lớn hơn %1 MB, vượt quá giới hạn của phần mềm.").arg(IMPORT_MAX_BYTES >> 20);
    return plan;
}

ImportPlan plan_import(std::string_view bytes)
{
    // The size is checked on the whole input, the byte-order mark included.
    if (bytes.size() > IMPORT_MAX_BYTES)
        return too_large_import();
    if (bytes.starts_with(UTF8_BOM))
        bytes.remove_prefix(UTF8_BOM.size());
    if (!is_utf8(bytes)) {
        ImportPlan plan;
        plan.refusal = QStringLiteral(u"Tệp không ở bảng mã UTF-8.");
        return plan;
    }
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    // Only the first non-blank byte is looked at: { or [ means JSON, and anything else, an empty
    // file included, is read as CSV. plan_data_file then refuses a JSON array, since it wants an
    // object.
    if (first != std::string_view::npos && (bytes[first] == '{' || bytes[first] == '['))
        return plan_data_file(bytes);
    return plan_csv(bytes);
}

void leave_out_known(ImportPlan &plan, const Document *records)
{
    // With no list, a list that is not an array, an empty list or nothing to add, the plan stays
    // as it is.
    if (!records || !records->is_array() || records->empty() || plan.adds.empty())
        return;
    std::unordered_set<std::string> known;
    known.reserve(records->size());
    // The list's keys are worked out afresh from each record by duplicate_key, in the same form as
    // the plan's keys.
    for (const Document &record : *records)
        known.insert(duplicate_key(record));
    std::vector<Document> kept;
    std::vector<std::string> kept_keys;
    kept.reserve(plan.adds.size());
    kept_keys.reserve(plan.adds.size());
    // Kept packages and their keys are moved over together, so `adds` and `keys` stay in step and
    // in the file's order; each package left out adds one to duplicates.
    for (std::size_t i = 0; i < plan.adds.size(); ++i) {
        if (known.contains(plan.keys[i])) {
            ++plan.duplicates;
            continue;
        }
        kept.push_back(std::move(plan.adds[i]));
        kept_keys.push_back(std::move(plan.keys[i]));
    }
    plan.adds = std::move(kept);
    plan.keys = std::move(kept_keys);
}

} // namespace oskavin
