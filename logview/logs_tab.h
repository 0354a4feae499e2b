#pragma once

#include "store/document.h"

class QPlainTextEdit;
class QWidget;

namespace oskavin {

class ClientStore;

// Builds the log tab in the page from the document's log and returns its
// text area. The tab is filled once and does not follow later changes.
QPlainTextEdit *setup_logs_tab(QWidget *page, const Document &doc);
QPlainTextEdit *setup_logs_tab(QWidget *page, const ClientStore &store);

} // namespace oskavin
