#pragma once

#include "store/product.h"

#include <QString>

class QPlainTextEdit;
class QWidget;

namespace oskavin {

// Builds the log tab in the page from the document's log.
QPlainTextEdit *setup_logs_tab(QWidget *page, const Document &doc);

} // namespace oskavin
