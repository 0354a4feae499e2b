#include "reminder/timer_tab.h"

#include "ui/shrinkable.h"
#include "ui/long_text_field.h"
#include "ui/boxes.h"
#include "ui/guarded.h"
#include "ui/look.h"
#include "reminder/break_alert.h"
#include "reminder/countdown.h"
#include "store/client_store.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>
#include <type_traits>

namespace oskavin {

namespace {

constexpr char16_t CLOCK_BACKGROUND[] = u"#1e272e";
constexpr char16_t CLOCK_TEXT[] = u"#0be881";
// What the alert's "Nhắc lại sau 5 phút" counts.
constexpr std::int64_t SNOOZE_MINUTES = 5;

QString start_entry(std::int64_t minutes)
{
    return QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: %1 phút").arg(minutes);
}

void style_timer_button(QPushButton *button, const char16_t *background)
{
    ui::style_button(button, ui::colour(background), ui::arial(13, true), 20);
}

} // namespace

TimerTab::TimerTab(ClientStore &store, std::chrono::nanoseconds tick, std::shared_ptr<CountdownClock> clock,
                   QWidget *parent)
    : QWidget(parent), store_(store), tick_(tick), clock_(std::move(clock)),
      link_(std::make_shared<CountdownLink>(this, "deliver_posted()"))
{
    setObjectName(QStringLiteral("timer_tab"));
    const QColor white = ui::colour(ui::PAGE_WHITE);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Vertical margins stand above and below their element and add up.
    const auto add = [column](auto *item, int margin) {
        column->addSpacing(margin);
        if constexpr (std::is_base_of_v<QWidget, std::remove_pointer_t<decltype(item)>>)
            column->addWidget(item, 0, Qt::AlignHCenter);
        else
            column->addLayout(item);
        column->addSpacing(margin);
    };

    auto *title = ui::make_label(QStringLiteral(u"Bộ nhắc nghỉ giải lao"), this, ui::arial(18, true), white,
                                 ui::colour(ui::HEADING_COLOUR));
    add(title, 25);

    auto *minutes_label = ui::make_label(QStringLiteral(u"Nhắc sau mỗi:"), this, ui::arial(12), white);
    auto *unit_label = ui::make_label(QStringLiteral(u"phút"), this, ui::arial(12), white);
    auto *shrinkable_entry = new ui::Shrinkable<QLineEdit>(QStringLiteral("45"), this);
    minutes_entry_ = shrinkable_entry;
    minutes_entry_->setFont(ui::arial(13, true));
    minutes_entry_->setAlignment(Qt::AlignCenter);
    // Room for the frame and the text margins besides the characters.
    shrinkable_entry->prefer_width(ui::chars_wide(minutes_entry_->font(), 8, 10));
    minutes_entry_->setAccessibleName(minutes_label->text());
    minutes_label->setBuddy(minutes_entry_);
    ui::take_long_text(minutes_entry_);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(minutes_label);
    row->addSpacing(10);
    row->addWidget(minutes_entry_);
    row->addSpacing(10);
    row->addWidget(unit_label);
    repeat_box_ = new QCheckBox(QStringLiteral(u"Lặp lại"), this);
    repeat_box_->setFont(ui::arial(12));
    // A button paints its Button colour unless told to use the window's.
    repeat_box_->setBackgroundRole(QPalette::Window);
    ui::fill_background(repeat_box_, white);
    repeat_box_->setAccessibleName(repeat_box_->text());
    row->addSpacing(20);
    row->addWidget(repeat_box_);
    row->addStretch(1);
    add(row, 10);

    // The label's own text is what assistive tools read as the clock.
    countdown_label_ = ui::make_label(clock_text(0), this, ui::consolas(56, true), ui::colour(CLOCK_BACKGROUND),
                                     ui::colour(CLOCK_TEXT));
    countdown_label_->setAlignment(Qt::AlignCenter);
    // Of a fixed size, so that each new second repaints the label alone
    // instead of laying out and repainting the whole tab.
    countdown_label_->setFixedSize(ui::chars_wide(countdown_label_->font(), 12), countdown_label_->sizeHint().height());
    add(countdown_label_, 35);

    timer_button_ = new QPushButton(QStringLiteral(u"Bắt đầu"), this);
    style_timer_button(timer_button_, ui::ACTION_BLUE);
    add(timer_button_, 10);
    column->addStretch(1);

    // The names the widgets are found by.
    minutes_entry_->setObjectName(QStringLiteral("minutes_entry"));
    countdown_label_->setObjectName(QStringLiteral("countdown_label"));
    timer_button_->setObjectName(QStringLiteral("timer_button"));
    repeat_box_->setObjectName(QStringLiteral("repeat_box"));

    // Left to right, then down; the box stays usable while a run goes, so
    // that unticking it lets the run end without a repeat.
    QWidget::setTabOrder(minutes_entry_, repeat_box_);
    QWidget::setTabOrder(repeat_box_, timer_button_);
    const auto toggle = [this] { ui::pressed([this] { toggle_timer(); }); };
    connect(timer_button_, &QPushButton::clicked, this, toggle);
    // Enter in the field starts; while a run goes the field is disabled.
    connect(minutes_entry_, &QLineEdit::returnPressed, this, toggle);
}

TimerTab::~TimerTab()
{
    // Workers may outlive the tab; after this they post nothing, and none is
    // posting to it now.
    link_->close();
}

void TimerTab::toggle_timer()
{
    // The stop wins over a completion only while the run is still running;
    // a run that has just completed leaves the press to start a new one.
    if (run_ && run_->stop())
        stop_timer();
    else
        start_timer();
}

bool TimerTab::start_refused() const
{
    return !timer_running() && !parse_minutes(minutes_entry_->text());
}

bool TimerTab::timer_running() const { return run_ && run_->running(); }
std::int64_t TimerTab::time_left() const { return run_ ? run_->time_left.load() : 0; }

void TimerTab::start_timer()
{
    const std::optional<std::int64_t> minutes = parse_minutes(minutes_entry_->text());
    if (!minutes) {
        ui::show_error(this, QStringLiteral(u"Lỗi"), QStringLiteral(u"Vui lòng nhập số phút hợp lệ."));
        return;
    }
    begin_run(*minutes * 60, start_entry(*minutes));
}

void TimerTab::begin_run(std::int64_t seconds, const QString &log_entry)
{
    run_ = std::make_shared<CountdownRun>(seconds);
    show_running();
    // The run does not depend on its log: if the save fails, the entry waits
    // in memory for the next save and the worker starts all the same.
    store_.add_log(log_entry);
    std::thread(run_timer, run_, link_, clock_, tick_).detach();
}

void TimerTab::alert_dismissed()
{
    if (!repeat_box_->isChecked() || timer_running())
        return;
    // The repeat is the press of "Bắt đầu" that the user no longer makes: a
    // field that holds no minutes now starts nothing, and since nobody
    // pressed, no box tells of it.
    if (const std::optional<std::int64_t> minutes = parse_minutes(minutes_entry_->text()))
        begin_run(*minutes * 60, start_entry(*minutes));
}

void TimerTab::alert_snoozed()
{
    // A run already going is left as it is; the snooze then only closed its alert.
    if (!timer_running())
        begin_run(SNOOZE_MINUTES * 60, QStringLiteral(u"Hoãn nghỉ 5 phút"));
}

void TimerTab::stop_timer()
{
    show_idle();
    store_.add_log(QStringLiteral(u"Dừng bộ đếm nghỉ giải lao"));
}

void TimerTab::deliver_posted()
{
    ui::guarded([this] {
        for (const RunEvent &event : link_->take()) {
            ui::guarded([&] {
                if (event.kind == RunEvent::Clock)
                    show_time(*event.run, event.seconds);
                else if (event.kind == RunEvent::Alert)
                    show_break_alert(*event.run);
                else
                    show_failed_run(*event.run);
            });
        }
    });
}

void TimerTab::show_time(const CountdownRun &run, std::int64_t seconds)
{
    // A stopped run's last texts, or any older run's, are dropped; a
    // completed run's still arrive, ahead of its alert.
    if (&run == run_.get() && !run.stopped())
        set_clock(clock_text(seconds));
}

void TimerTab::show_break_alert(const CountdownRun &run)
{
    // A run started since then keeps its look.
    if (&run == run_.get())
        show_idle();
    // Opens whether or not the entry could be saved.
    store_.add_log(QStringLiteral(u"Hiển thị thông báo nghỉ giải lao"));
    auto *alert = new BreakAlert(window());
    connect(alert, &BreakAlert::dismissed, this, [this] { ui::guarded([this] { alert_dismissed(); }); });
    connect(alert, &BreakAlert::snoozed, this, [this] { ui::guarded([this] { alert_snoozed(); }); });
    alerts_.removeAll(nullptr);
    alerts_.append(alert);
    alert->offer_snooze(!timer_running());
    alert->show();
    if (desktop_.play_alert_sound)
        desktop_.play_alert_sound();
}

void TimerTab::show_failed_run(const CountdownRun &run)
{
    if (&run != run_.get())
        return;
    show_idle();
    ui::show_error(this, QStringLiteral(u"Lỗi"), QStringLiteral(u"Bộ đếm nghỉ giải lao đã dừng vì một lỗi."));
}

void TimerTab::show_idle()
{
    minutes_entry_->setEnabled(true);
    timer_button_->setText(QStringLiteral(u"Bắt đầu"));
    style_timer_button(timer_button_, ui::ACTION_BLUE);
    set_clock(clock_text(0));
    offer_snooze();
}

void TimerTab::show_running()
{
    minutes_entry_->setEnabled(false);
    timer_button_->setText(QStringLiteral(u"Dừng"));
    style_timer_button(timer_button_, ui::DANGER_RED);
    offer_snooze();
}

void TimerTab::set_clock(const QString &text)
{
    countdown_label_->setText(text);
    Q_EMIT clock_shown(text);
}

void TimerTab::offer_snooze()
{
    const bool idle = !timer_running();
    for (BreakAlert *alert : std::as_const(alerts_))
        if (alert)
            alert->offer_snooze(idle);
}

} // namespace oskavin
