#pragma once

#include "store/document_fwd.h"

#include <QWidget>

class QPlainTextEdit;

namespace oskavin {

// The log tab: the newest entries of the log in a read-only text area named
// "logs_text". Built from a document, it is filled once; built from the
// store, it follows the log: each entry shows as soon as it is added, the
// newest LOG_ENTRIES_SHOWN as at the start.
class LogsTab : public QWidget {
    Q_OBJECT
public:
    explicit LogsTab(const Document &doc, QWidget *parent = nullptr);
    explicit LogsTab(ClientStore &store, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(LogsTab)

private:
    void build(const QString &text);

    QPlainTextEdit *logs_text_ = nullptr;
};

} // namespace oskavin
