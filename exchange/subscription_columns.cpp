#include "exchange/subscription_columns.h"

#include "exchange/csv.h"

#include <vector>

namespace oskavin {

namespace {

struct Column {
    const char *heading;
    const char *member;
};

constexpr Column COLUMNS[] = {
    {"Gói/Nền tảng", "service"},
    {"Ngày hết hạn", "expiry"},
    {"Ghi chú", "note"},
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
    if (!records)
        return out;
    std::vector<std::string> cells;
    for (const Document &record : *records) {
        cells.clear();
        for (const Column &column : COLUMNS)
            cells.push_back(cell_of_text(member_text(record, column.member)));
        fields.assign(cells.begin(), cells.end());
        append_csv_row(out, fields);
    }
    return out;
}

} // namespace oskavin
