#pragma once

#include <QString>

#include <optional>

namespace oskavin {

// Why a typed text is refused: a box's title and its message.
struct Refusal {
    QString title;
    QString message;
};

// The add's rules for one typed text, trimmed, which an edit in place
// follows as well: a name and an expiry must be there (`required`), and an
// expiry must be a date (`date`).
std::optional<Refusal> refusal(const QString &typed, bool required, bool date);

// A price that is not a number, at the add as in its cell.
Refusal price_refusal();

} // namespace oskavin
