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
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>
#include <utility>

namespace oskavin {

namespace {

constexpr char16_t CLOCK_BACKGROUND[] = u"#1e272e";
constexpr char16_t CLOCK_TEXT[] = u"#0be881";
// What the minutes field holds at first.
constexpr char16_t DEFAULT_MINUTES[] = u"45";
// What the alert's "Nhắc lại sau 5 phút" counts.
constexpr std::int64_t SNOOZE_MINUTES = 5;

// The pause's choices, in minutes, as its menu offers them.
const QString PAUSE_TEXT = QStringLiteral(u"Tạm dừng");
const QString RESUME_TEXT = QStringLiteral(u"Tiếp tục");

QString start_entry(std::int64_t minutes)
{
    return QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: %1 phút").arg(minutes);
}

// Vertical margins stand above and below their element and add up.
void add_spaced(QVBoxLayout *column, QWidget *widget, int margin)
{
    column->addSpacing(margin);
    column->addWidget(widget, 0, Qt::AlignHCenter);
    column->addSpacing(margin);
}

void add_spaced(QVBoxLayout *column, QLayout *layout, int margin)
{
    column->addSpacing(margin);
    column->addLayout(layout);
    column->addSpacing(margin);
}

void style_timer_button(QPushButton *button, const char16_t *background)
{
    ui::style_button(button, ui::colour(background), ui::arial(13, true), 20);
}

} // namespace

TimerTab::TimerTab(ClientStore &store, std::chrono::nanoseconds tick, std::shared_ptr<CountdownClock> clock,
                   QWidget *parent, ui::PageBuild when)
    : LazyPage(parent), store_(store), tick_(tick), clock_(std::move(clock)),
      link_(std::make_shared<CountdownLink>(this, [this] { deliver_posted(); }))
{
    setObjectName(QStringLiteral("timer_tab"));
    presence_timer_ = new QTimer(this);
    connect(presence_timer_, &QTimer::timeout, this, [this] { ui::guarded([this] { ask_presence(); }); });
    full_screen_timer_ = new QTimer(this);
    connect(full_screen_timer_, &QTimer::timeout, this, [this] { ui::guarded([this] { open_waiting_alerts(); }); });
    if (when == ui::PageBuild::now)
        build();
}

void TimerTab::build_widgets()
{
    const QColor white = ui::colour(ui::PAGE_WHITE);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *title = ui::make_label(QStringLiteral(u"Bộ nhắc nghỉ giải lao"), this, ui::arial(18, true), white,
                                 ui::colour(ui::HEADING_COLOUR));
    add_spaced(column, title, 25);

    auto *minutes_label = ui::make_label(QStringLiteral(u"Nhắc sau mỗi:"), this, ui::arial(12), white);
    auto *unit_label = ui::make_label(QStringLiteral(u"phút"), this, ui::arial(12), white);
    auto *shrinkable_entry = new ui::Shrinkable<QLineEdit>(QString::fromUtf16(DEFAULT_MINUTES), this);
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
    add_spaced(column, row, 10);

    // The label's own text is what assistive tools read as the clock.
    countdown_label_ = ui::make_label(clock_text(0), this, ui::consolas(56, true), ui::colour(CLOCK_BACKGROUND),
                                     ui::colour(CLOCK_TEXT));
    countdown_label_->setAlignment(Qt::AlignCenter);
    // Of a fixed size, so that each new second repaints the label alone
    // instead of laying out and repainting the whole tab.
    countdown_label_->setFixedSize(ui::chars_wide(countdown_label_->font(), 12), countdown_label_->sizeHint().height());
    column->addSpacing(35);
    column->addWidget(countdown_label_, 0, Qt::AlignHCenter);
    // Hidden while it has nothing to say, when it takes no room.
    status_line_ = ui::make_label(QString(), this, ui::arial(11), white, ui::colour(ui::HEADING_COLOUR));
    status_line_->setAlignment(Qt::AlignCenter);
    status_line_->setWordWrap(true);
    status_line_->setMaximumWidth(ui::chars_wide(status_line_->font(), 70));
    status_line_->hide();
    column->addSpacing(35);
    column->addWidget(status_line_, 0, Qt::AlignHCenter);

    timer_button_ = new QPushButton(QStringLiteral(u"Bắt đầu"), this);
    style_timer_button(timer_button_, ui::ACTION_BLUE);
    pause_button_ = new QPushButton(PAUSE_TEXT, this);
    ui::style_button(pause_button_, ui::colour(ui::ACTION_BLUE), ui::arial(13, true), 12);
    pause_menu_ = new QMenu(pause_button_);
    for (const PauseChoice &choice : PAUSE_CHOICES) {
        QAction *action = pause_menu_->addAction(QString::fromUtf16(choice.text));
        connect(action, &QAction::triggered, this,
                [this, minutes = choice.minutes] { ui::pressed([this, minutes] { pause_for(minutes); }); });
    }
    pause_button_->setMenu(pause_menu_);
    pause_button_->hide();
    // The start button stays in the middle whether or not the pause stands
    // beside it: the columns either side of it share the room alike.
    auto *buttons = new QGridLayout;
    buttons->setSpacing(0);
    buttons->setColumnStretch(0, 1);
    buttons->setColumnStretch(2, 1);
    buttons->addWidget(timer_button_, 0, 1);
    auto *beside = new QHBoxLayout;
    beside->setSpacing(0);
    beside->addSpacing(10);
    beside->addWidget(pause_button_);
    beside->addStretch(1);
    buttons->addLayout(beside, 0, 2);
    add_spaced(column, buttons, 10);
    column->addStretch(1);

    // The names the widgets are found by.
    minutes_entry_->setObjectName(QStringLiteral("minutes_entry"));
    countdown_label_->setObjectName(QStringLiteral("countdown_label"));
    timer_button_->setObjectName(QStringLiteral("timer_button"));
    repeat_box_->setObjectName(QStringLiteral("repeat_box"));
    pause_button_->setObjectName(QStringLiteral("pause_button"));
    pause_menu_->setObjectName(QStringLiteral("pause_menu"));
    status_line_->setObjectName(QStringLiteral("break_status"));

    // Left to right, then down; the box stays usable while a run goes, so
    // that unticking it lets the run end without a repeat.
    QWidget::setTabOrder(minutes_entry_, repeat_box_);
    QWidget::setTabOrder(repeat_box_, timer_button_);
    QWidget::setTabOrder(timer_button_, pause_button_);
    const auto toggle = [this] { ui::pressed([this] { toggle_timer(); }); };
    connect(timer_button_, &QPushButton::clicked, this, toggle);
    // Enter in the field starts; while a run goes the field is disabled.
    connect(minutes_entry_, &QLineEdit::returnPressed, this, toggle);
    // With its menu the button opens the menu; during a pause it has none,
    // and ends the pause.
    connect(pause_button_, &QPushButton::clicked, this, [this] {
        ui::pressed([this] {
            if (paused_)
                resume();
        });
    });
}

void TimerTab::use_desktop(BreakDesktop desktop)
{
    if (desktop_.presence)
        desktop_.presence->disconnect(this);
    desktop_ = std::move(desktop);
    presence_timer_->setInterval(desktop_.presence_interval);
    full_screen_timer_->setInterval(desktop_.full_screen_interval);
    if (desktop_.presence) {
        connect(desktop_.presence.get(), &PresenceSource::answered, this, [this](qint64 idle_ms, bool locked) {
            ui::guarded([this, idle_ms, locked] { presence_told(idle_ms, locked); });
        });
        connect(desktop_.presence.get(), &PresenceSource::unanswered, this,
                [this] { ui::guarded([this] { presence_unknown(); }); });
    }
}

TimerTab::~TimerTab()
{
    // Workers may outlive the tab; after this they post nothing, and none is
    // posting to it now.
    link_->close();
}

void TimerTab::toggle_timer()
{
    // A start from outside the tab (the tray) reads the field and shows the
    // run on the tab.
    build();
    // The stop wins over a completion only while the run is still running;
    // a run that has just completed leaves the press to start a new one.
    if (run_ && run_->stop())
        stop_timer();
    else
        start_timer();
}

QString TimerTab::minutes_text() const
{
    return minutes_entry_ ? minutes_entry_->text() : QString::fromUtf16(DEFAULT_MINUTES);
}

bool TimerTab::start_refused() const
{
    return !timer_running() && !parse_minutes(minutes_text());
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
    paused_ = false;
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

void TimerTab::pause_for(int minutes)
{
    if (!run_ || paused_)
        return;
    // A run that has just completed has its alert on the way: nothing to hold.
    if (!run_->stop())
        return;
    // What its worker counted last.
    const std::int64_t left = run_->time_left.load();
    run_ = std::make_shared<CountdownRun>(left, clock_->now() + minutes * 60 * tick_);
    paused_ = true;
    paused_until_ = store_.now().addSecs(qint64(minutes) * 60).toString(QStringLiteral("HH:mm"));
    set_clock(clock_text(left));
    show_running();
    store_.add_log(QStringLiteral(u"Tạm dừng nhắc nghỉ %1 phút").arg(minutes));
    std::thread(run_timer, run_, link_, clock_, tick_).detach();
}

void TimerTab::resume()
{
    // The held run's worker finds it stopped when its hold is over, and ends.
    if (!paused_ || !run_->stop())
        return;
    begin_run(run_->seconds, QStringLiteral(u"Tiếp tục nhắc nghỉ"));
}

void TimerTab::show_resumed(const CountdownRun &run)
{
    if (&run != run_.get() || run.stopped() || !paused_)
        return;
    paused_ = false;
    show_running();
    store_.add_log(QStringLiteral(u"Tiếp tục nhắc nghỉ"));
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
                switch (event.kind) {
                case RunEvent::Clock:
                    show_time(*event.run, event.seconds);
                    break;
                case RunEvent::Resumed:
                    show_resumed(*event.run);
                    break;
                case RunEvent::Alert:
                    show_break_alert(*event.run);
                    break;
                case RunEvent::Failed:
                    show_failed_run(*event.run);
                    break;
                }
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
    // It waits until someone is there to see it, and the log tells of it
    // when it opens; counted first, so that the presence is still watched
    // once the tab is idle.
    ++waiting_alerts_;
    // A run started since then keeps its look.
    if (&run == run_.get())
        show_idle();
    open_waiting_alerts();
}

void TimerTab::open_waiting_alerts()
{
    if (waiting_alerts_ > 0 && !away_.away()) {
        full_screen_ = desktop_.full_screen_active && desktop_.full_screen_active();
        if (!full_screen_) {
            const int waiting = std::exchange(waiting_alerts_, 0);
            for (int i = 0; i < waiting; ++i)
                open_alert();
        }
    }
    if (waiting_alerts_ == 0)
        full_screen_ = false;
    show_status();
    watch_presence();
}

void TimerTab::open_alert()
{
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
    paused_ = false;
    minutes_entry_->setEnabled(true);
    timer_button_->setText(QStringLiteral(u"Bắt đầu"));
    style_timer_button(timer_button_, ui::ACTION_BLUE);
    set_clock(clock_text(0));
    if (pause_button_->hasFocus())
        timer_button_->setFocus();
    pause_button_->hide();
    offer_snooze();
    show_status();
    watch_presence();
}

void TimerTab::show_running()
{
    minutes_entry_->setEnabled(false);
    timer_button_->setText(QStringLiteral(u"Dừng"));
    style_timer_button(timer_button_, ui::DANGER_RED);
    pause_button_->setText(paused_ ? RESUME_TEXT : PAUSE_TEXT);
    pause_button_->setMenu(paused_ ? nullptr : pause_menu_);
    pause_button_->show();
    offer_snooze();
    show_status();
    watch_presence();
}

void TimerTab::show_status()
{
    QString text;
    if (paused_)
        text = QStringLiteral(u"Tạm dừng đến %1").arg(paused_until_);
    else if (full_screen_)
        text = QStringLiteral(u"Sẽ nhắc nghỉ khi bạn thoát chế độ toàn màn hình.");
    else if (presence_missing_)
        text = QStringLiteral(u"Không đo được thời gian bạn rời máy trên màn hình này, nên bộ đếm không tự tính "
                              u"giờ nghỉ khi bạn vắng mặt.");
    status_line_->setText(text);
    status_line_->setVisible(!text.isEmpty());
}

void TimerTab::watch_presence()
{
    const bool counting = timer_running() && !paused_;
    const bool wanted = desktop_.presence && !presence_missing_ && (counting || waiting_alerts_ > 0);
    if (!wanted) {
        presence_timer_->stop();
        away_.forget();
    } else if (!presence_timer_->isActive()) {
        presence_timer_->start();
        // The first look once this handler is done, so that an absence under
        // way counts from the start and a desktop that cannot tell is known early.
        QMetaObject::invokeMethod(this, [this] { ui::guarded([this] { ask_presence(); }); }, Qt::QueuedConnection);
    }
    const bool full_screen_wait = waiting_alerts_ > 0 && full_screen_;
    if (!full_screen_wait)
        full_screen_timer_->stop();
    else if (!full_screen_timer_->isActive())
        full_screen_timer_->start();
}

void TimerTab::ask_presence()
{
    if (asking_ || !desktop_.presence || !presence_timer_->isActive())
        return;
    asking_ = true;
    desktop_.presence->ask();
}

void TimerTab::presence_told(qint64 idle_ms, bool locked)
{
    asking_ = false;
    presence_known_ = true;
    // An answer that comes once nothing is watched any more is left.
    if (!presence_timer_->isActive())
        return;
    const std::optional<std::chrono::nanoseconds> absence =
        away_.look(clock_->now(), std::chrono::milliseconds(idle_ms), locked);
    if (absence)
        came_back(*absence);
    else if (waiting_alerts_ > 0 && !away_.away())
        open_waiting_alerts();
}

void TimerTab::presence_unknown()
{
    asking_ = false;
    // A source that answered before and fails once is asked again at the
    // next look.
    if (presence_known_ || presence_missing_)
        return;
    presence_missing_ = true;
    show_status();
    watch_presence();
    open_waiting_alerts();
}

void TimerTab::came_back(std::chrono::nanoseconds absence)
{
    if (absence < NATURAL_BREAK) {
        open_waiting_alerts();
        return;
    }
    const QString entry = QStringLiteral(u"Nghỉ giải lao tự nhiên %1 phút").arg(whole_minutes(absence));
    if (waiting_alerts_ > 0) {
        // The absence was the break the waiting alerts were to ask for.
        waiting_alerts_ = 0;
        full_screen_ = false;
        show_status();
        watch_presence();
        store_.add_log(entry);
        if (repeat_box_->isChecked() && !timer_running())
            if (const std::optional<std::int64_t> minutes = parse_minutes(minutes_entry_->text()))
                begin_run(*minutes * 60, start_entry(*minutes));
        return;
    }
    if (!timer_running() || paused_)
        return;
    // The count starts again as "Bắt đầu" would start it, with the field's
    // minutes (a snooze's run, whose field may hold none, keeps its own).
    const std::int64_t length = run_->seconds;
    if (!run_->stop())
        return;
    store_.add_log(entry);
    const std::optional<std::int64_t> minutes = parse_minutes(minutes_entry_->text());
    run_ = std::make_shared<CountdownRun>(minutes ? *minutes * 60 : length);
    std::thread(run_timer, run_, link_, clock_, tick_).detach();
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
