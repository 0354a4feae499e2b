/*
 * Writes the list as CSV for a spreadsheet. The COLUMNS table pairs each heading with a function
 * that turns a record into that column's text. subscriptions_csv runs every function over every
 * record, passes each text through cell_of_text and appends the row. Every heading is one that the
 * import's plan_csv looks for, so an export reads back.
 */
#include "exchange/subscription_columns.h"

#include "billing/billing.h"
#include "exchange/csv.h"

#include <vector>

namespace oskavin {

namespace {

std::string utf8_text(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

const Document *member(const Document &record, const char *key)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

// A value the program can read is written as a spreadsheet shows it best;
// one it cannot is written as the record holds it.
std::string currency_cell(const Document &record)
{
    // A price with no currency member is in VND, so the cell names it; otherwise the currency
    // member is written as it is, and a missing one gives an empty cell.
    if (member(record, "price") && !member(record, "currency"))
        return utf8_text(VND);
    return member_text(record, "currency");
}

std::string cycle_cell(const Document &record)
{
    const Read<Cycle> cycle = record_cycle(record);
    // A member that record_cycle cannot read is written as stored; no cycle gives an empty cell,
    // and any other cycle gives the shown name, which the import matches.
    if (cycle.unreadable)
        return member_text(record, "cycle");
    return cycle.value == Cycle::None ? std::string() : utf8_text(cycle_name(cycle.value));
}

std::string auto_renew_cell(const Document &record)
{
    const Document *renews = member(record, "auto_renew");
    if (!renews)
        return {};
    if (!renews->is_boolean())
        return renews->dump();
    // Có and Không are among the words the import accepts; a value that is not a boolean keeps its
    // JSON text.
    return renews->get<bool>() ? "Có" : "Không";
}

struct Column {
    const char *heading;
    std::string (*cell)(const Document &record);
};

// The key is a template argument, so each column gets its own plain function pointer; the arrays
// below have the static storage such an argument needs.
template <const char *key>
std::string member_cell(const Document &record)
{
    return member_text(record, key);
}

constexpr char SERVICE[] = "service";
constexpr char EXPIRY[] = "expiry";
constexpr char NOTE[] = "note";
constexpr char PRICE[] = "price";
constexpr char REMIND_DAYS[] = "remind_days";

const Column COLUMNS[] = {
    {"Gói/Nền tảng", &member_cell<SERVICE>},
    {"Ngày hết hạn", &member_cell<EXPIRY>},
    {"Ghi chú", &member_cell<NOTE>},
    {"Giá", &member_cell<PRICE>},
    {"Tiền tệ", &currency_cell},
    {"Chu kỳ", &cycle_cell},
    {"Tự động gia hạn", &auto_renew_cell},
    {"Nhắc trước", &member_cell<REMIND_DAYS>},
};

} // namespace

std::string member_text(const Document &record, const char *key)
{
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    if (it == record.end())
        return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string subscriptions_csv(const Document *records)
{
    std::string out(UTF8_BOM);
    std::vector<std::string_view> fields;
    for (const Column &column : COLUMNS)
        fields.emplace_back(column.heading);
    append_csv_row(out, fields);
    // Without records, the file is the byte-order mark and the heading row alone.
    if (!records)
        return out;
    std::vector<std::string> cells;
    for (const Document &record : *records) {
        cells.clear();
        for (const Column &column : COLUMNS)
            cells.push_back(cell_of_text(column.cell(record)));
        // The views are taken only after every cell is pushed, because a growing `cells` may move
        // its strings and leave earlier views pointing at old storage.
        fields.assign(cells.begin(), cells.end());
        append_csv_row(out, fields);
    }
    return out;
}

} // namespace oskavin
