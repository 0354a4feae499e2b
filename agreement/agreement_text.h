#pragma once

#include <QString>

namespace oskavin {

// The usage agreement shown before the first use: the product's name,
// version, release date and owners, then the articles, ending with a line
// break.
QString agreement_text();

} // namespace oskavin
