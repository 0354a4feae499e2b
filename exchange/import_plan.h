#pragma once

#include "store/document.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// What an import would bring into the list, worked out before anything
// changes: from a CSV file (the export's own or any with a name and an
// expiry column) or from another data file of this program.
namespace oskavin {

// The largest file an import reads, in bytes.
inline constexpr std::size_t IMPORT_MAX_BYTES = 256u << 20;
// The longest text an imported package may hold, in UTF-16 units, as a
// field takes.
inline constexpr qsizetype IMPORT_TEXT_MAX_UNITS = 100'000;
// How many reasons for unusable rows the preview names.
inline constexpr std::size_t IMPORT_REASONS_KEPT = 5;

struct ImportPlan {
    // A refusal's message; when it is set, nothing else counts.
    QString refusal;
    // The packages to append, in the file's order, each passed by the add's
    // rules (trimmed, a name, a readable date kept as written).
    std::vector<Document> adds;
    // Each added package's duplicate_key(), in step with `adds`.
    std::vector<std::string> keys;
    // Packages left out because the list or an earlier row already holds
    // the same name and expiry date.
    std::size_t duplicates = 0;
    // Rows that are no package, and the first few reasons.
    std::size_t unusable = 0;
    QStringList reasons;
};

// The key two packages with the same name and expiry date share: a
// readable date counts by its day, however it is written.
std::string duplicate_key(const Document &record);

// The refusal of a file larger than IMPORT_MAX_BYTES, told before it is read.
ImportPlan too_large_import();

// Reads an import file's bytes. Duplicates within the file are left out
// here; those of the list, by leave_out_known().
ImportPlan plan_import(std::string_view bytes);

// Leaves out of `plan` the packages the list `records` already holds.
void leave_out_known(ImportPlan &plan, const Document *records);

} // namespace oskavin
