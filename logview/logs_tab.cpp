#include "logview/logs_tab.h"

#include "app/ui_support.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace oskavin {

QPlainTextEdit *setup_logs_tab(QWidget *page, const Document &)
{
    auto *column = new QVBoxLayout(page);
    auto *title = ui::make_label(QStringLiteral(u"Nhật ký thao tác cục bộ"), page, ui::arial(16, true),
                                 ui::colour(ui::PAGE_WHITE));
    column->addWidget(title, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
    return nullptr;
}

} // namespace oskavin
