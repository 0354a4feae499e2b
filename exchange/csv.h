#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Comma-separated values as RFC 4180 has them: fields quoted where they
// hold a quotation mark, a separator or a line break, rows ended by CR LF.
namespace oskavin {

inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// `text` as a spreadsheet cell that is never run as a formula: text that
// begins with =, +, -, @, a tab or a carriage return gets an apostrophe in
// front. So does text that already begins with an apostrophe followed by one
// of these, so that text_of_cell() gives every text back as it was.
std::string cell_of_text(std::string_view text);
// The text a cell written by cell_of_text() holds.
std::string text_of_cell(std::string_view cell);

// Appends one row, its fields quoted where they need it, and CR LF.
void append_csv_row(std::string &out, const std::vector<std::string_view> &fields);

// The separator a file's first row uses: a semicolon where the row has
// semicolons and no comma (spreadsheets of locales whose decimal mark is
// the comma write these), a comma otherwise.
char csv_separator(std::string_view text);

// Reads `text` row by row. Each row comes with the line its first field
// starts on (the first line is 1) and its fields, unquoted. Line ends may
// be CR LF or LF alone; an empty line is no row. Returns the line of a
// quotation left open at the end of the text, which takes the rest of the
// text, or nothing when every quotation was closed.
using CsvRowReader = std::function<void(std::size_t line, std::vector<std::string> &fields)>;
std::optional<std::size_t> read_csv(std::string_view text, char separator, const CsvRowReader &row);

} // namespace oskavin
