#include "reminder/timer_tab.h"

#include "app/ui_support.h"

#include <QVBoxLayout>

namespace oskavin {

TimerTab::TimerTab(QWidget *page, ClientStore &store, std::chrono::nanoseconds tick)
    : QObject(page), store_(store), tick_(tick)
{
    auto *column = new QVBoxLayout(page);
    auto *title = ui::make_label(QStringLiteral(u"Bộ nhắc nghỉ giải lao"), page, ui::arial(18, true),
                                 ui::colour(ui::PAGE_WHITE), ui::colour(ui::HEADING_COLOUR));
    column->addWidget(title, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
}

TimerTab::~TimerTab() = default;

void TimerTab::toggle_timer() {}
bool TimerTab::timer_running() const { return false; }
std::int64_t TimerTab::time_left() const { return 0; }

} // namespace oskavin
