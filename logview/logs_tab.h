#pragma once

#include "store/document.h"

class QPlainTextEdit;
class QWidget;

namespace oskavin {

class ClientStore;

// Builds the log tab in the page from the document's log and returns its
// text area. Built from a document, the tab is filled once.
QPlainTextEdit *setup_logs_tab(QWidget *page, const Document &doc);
// Built from the store, the tab follows the log: each entry shows as soon as
// it is added, the newest LOG_ENTRIES_SHOWN as at the start.
QPlainTextEdit *setup_logs_tab(QWidget *page, ClientStore &store);

} // namespace oskavin
