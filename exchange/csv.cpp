/*
 * Writes and reads comma-separated text. On the way out, cell_of_text puts an apostrophe before
 * text a spreadsheet would take as a formula, and append_csv_row quotes each field that holds a
 * separator, a quotation mark or a line break, then ends the row with CR LF. On the way in,
 * csv_separator picks comma or semicolon from the first line. read_csv then walks the text once
 * and hands each row, with the line it began on, to the callback, and text_of_cell takes the
 * apostrophe off again.
 */
#include "exchange/csv.h"

namespace oskavin {

namespace {

bool starts_formula(char c)
{
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

bool needs_apostrophe(std::string_view text)
{
    if (text.empty())
        return false;
    if (starts_formula(text.front()))
        return true;
    // A text that already starts with an apostrophe gets another only when the next character
    // starts a formula or is an apostrophe, which is the only case text_of_cell strips one: "'=x"
    // is written "''=x" and reads back as "'=x", while "'a" stays as it is both ways.
    return text.front() == '\'' && text.size() > 1 && (starts_formula(text[1]) || text[1] == '\'');
}

bool needs_quotes(std::string_view field)
{
    // Semicolons are quoted as well, so a field reads back whole whether the reader splits on
    // commas or on semicolons.
    return field.find_first_of(",;\"\r\n") != std::string_view::npos;
}

} // namespace

std::string cell_of_text(std::string_view text)
{
    std::string cell;
    if (needs_apostrophe(text))
        cell.push_back('\'');
    cell.append(text);
    return cell;
}

std::string text_of_cell(std::string_view cell)
{
    if (!cell.empty() && cell.front() == '\'' && needs_apostrophe(cell.substr(1)))
        cell.remove_prefix(1);
    return std::string(cell);
}

void append_csv_row(std::string &out, const std::vector<std::string_view> &fields)
{
    bool first = true;
    for (std::string_view field : fields) {
        if (!first)
            out.push_back(',');
        first = false;
        if (!needs_quotes(field)) {
            out.append(field);
            continue;
        }
        out.push_back('"');
        for (char c : field) {
            // A quotation mark inside a quoted field is doubled: a"b is written "a""b".
            if (c == '"')
                out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    out.append("\r\n");
}

char csv_separator(std::string_view text)
{
    bool quoted = false;
    bool semicolon = false;
    // Only the first line outside quotes counts, and any comma there decides at once: "a;b,c"
    // gives ',' and "a;b" gives ';'.
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == ',')
            return ',';
        else if (c == ';')
            semicolon = true;
        else if (c == '\n')
            break;
    }
    return semicolon ? ';' : ',';
}

std::optional<std::size_t> read_csv(std::string_view text, char separator, const CsvRowReader &row)
{
    std::vector<std::string> fields;
    std::string field;
    std::size_t line = 1;
    std::size_t row_line = 1;
    // Whether the row under way has anything: a line with nothing on it is
    // no row, a line with one empty quoted field is.
    bool row_started = false;
    const std::size_t size = text.size();
    std::size_t i = 0;
    // A blank line leaves row_started false, so it calls back nothing; every row is reported with
    // the line it began on.
    auto end_row = [&] {
        if (row_started) {
            fields.push_back(std::move(field));
            row(row_line, fields);
        }
        fields.clear();
        field.clear();
        row_started = false;
    };
    while (i < size) {
        const char c = text[i];
        if (!row_started)
            row_line = line;
        if (c == '"' && field.empty()) {
            // A quoted field runs to the quotation mark that is not doubled.
            const std::size_t opened_on = line;
            row_started = true;
            ++i;
            bool closed = false;
            while (i < size) {
                // Only '\n' counts as a line here; a '\r' inside quotes stays in the field, so a
                // quoted CR LF reads back as CR LF.
                const std::size_t next = text.find_first_of("\"\n", i);
                if (next == std::string_view::npos) {
                    field.append(text.substr(i));
                    i = size;
                    break;
                }
                field.append(text.substr(i, next - i));
                i = next + 1;
                if (text[next] == '\n') {
                    field.push_back('\n');
                    ++line;
                } else if (i < size && text[i] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    closed = true;
                    break;
                }
            }
            // The unclosed field's row is never handed to the callback, and the opening line is
            // what the caller gets.
            if (!closed)
                return opened_on;
            // Anything between the closing mark and the separator is kept,
            // as spreadsheets do with such a field.
            continue;
        }
        if (c == separator) {
            fields.push_back(std::move(field));
            field.clear();
            row_started = true;
            ++i;
        } else if (c == '\n' || c == '\r') {
            // CR LF is one break, and a lone CR also ends a row.
            if (c == '\r' && i + 1 < size && text[i + 1] == '\n')
                ++i;
            ++i;
            end_row();
            ++line;
        } else {
            const std::size_t next = text.find_first_of(std::string{separator, '\r', '\n', '"'}, i);
            const std::size_t end = next == std::string_view::npos ? size : next;
            // A quotation mark inside an unquoted field is taken as it is.
            const std::size_t stop = end == i ? i + 1 : end;
            field.append(text.substr(i, stop - i));
            row_started = true;
            i = stop;
        }
    }
    // The last row is delivered even without a final line break; nullopt means the whole text was
    // read.
    end_row();
    return std::nullopt;
}

} // namespace oskavin
