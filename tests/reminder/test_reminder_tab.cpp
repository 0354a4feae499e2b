#include "reminder/break_alert.h"
#include "reminder/countdown.h"
#include "reminder/timer_tab.h"
#include "store/client_store.h"
#include "store/document.h"
#include "store/written_form.h"
#include "support/gui_helpers.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace oskavin;
using namespace oskavin::test;
using namespace std::chrono_literals;

namespace {

const QString START_45 = QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: 45 phút");
const QString START_1 = QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: 1 phút");
const QString STOP = QStringLiteral(u"Dừng bộ đếm nghỉ giải lao");
const QString ALERT = QStringLiteral(u"Hiển thị thông báo nghỉ giải lao");
const QString SNOOZE = QStringLiteral(u"Hoãn nghỉ 5 phút");
const QString RESUME = QStringLiteral(u"Tiếp tục nhắc nghỉ");
const QString FULL_SCREEN_WAIT = QStringLiteral(u"Sẽ nhắc nghỉ khi bạn thoát chế độ toàn màn hình.");
const QString NO_PRESENCE = QStringLiteral(
    u"Không đo được thời gian bạn rời máy trên màn hình này, nên bộ đếm không tự tính giờ nghỉ khi bạn vắng mặt.");

QString natural_break(int minutes)
{
    return QStringLiteral(u"Nghỉ giải lao tự nhiên %1 phút").arg(minutes);
}

QString start_entry(int minutes)
{
    return QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: %1 phút").arg(minutes);
}

// The monotonic clock the workers count against in these tests. Free, a
// sleep takes `pace` of real time and wakes exactly at its time, so every
// counted second lasts one pace. Held, a sleep waits until the test wakes it,
// on its time or as late as the test says, as a loaded or suspended machine
// wakes a thread late.
class TestClock final : public CountdownClock {
public:
    explicit TestClock(std::chrono::nanoseconds pace) : pace_(pace) {}

    std::chrono::nanoseconds now() override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }

    void sleep_until(std::chrono::nanoseconds time) override
    {
        std::unique_lock lock(mutex_);
        if (failing_)
            throw std::runtime_error("the clock failed");
        if (held_) {
            ++held_sleeps_;
            const int wakes = wakes_;
            woken_.wait(lock, [&] { return wakes_ != wakes || !held_; });
        } else {
            lock.unlock();
            std::this_thread::sleep_for(pace_);
            lock.lock();
        }
        now_ = std::max(now_, time + late_);
        late_ = {};
    }

    void hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }

    // How many sleeps began while held.
    int held_sleeps()
    {
        std::lock_guard lock(mutex_);
        return held_sleeps_;
    }

    // The held sleep wakes `late` after its time.
    void wake(std::chrono::nanoseconds late = {})
    {
        std::lock_guard lock(mutex_);
        late_ = late;
        ++wakes_;
        woken_.notify_all();
    }

    // Every sleep from now on throws, as in a worker that cannot go on,
    // until told otherwise.
    void fail(bool failing = true)
    {
        std::lock_guard lock(mutex_);
        failing_ = failing;
    }

    void let_go()
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        woken_.notify_all();
    }

private:
    const std::chrono::nanoseconds pace_;
    std::mutex mutex_;
    std::condition_variable woken_;
    std::chrono::nanoseconds now_ = std::chrono::hours(1000);
    std::chrono::nanoseconds late_{};
    bool held_ = false;
    bool failing_ = false;
    int held_sleeps_ = 0;
    int wakes_ = 0;
};

// The user's idle time as the test sets it, told a moment after each ask as
// a desktop tells it; or, `missing`, nothing on this desktop can tell.
class FakePresence final : public PresenceSource {
public:
    qint64 idle_ms = 0;
    bool locked = false;
    bool missing = false;
    int asks = 0;

    void ask() override
    {
        ++asks;
        QMetaObject::invokeMethod(this, [this] {
            if (missing)
                Q_EMIT unanswered();
            else
                Q_EMIT answered(idle_ms, locked);
        }, Qt::QueuedConnection);
    }
};

// What a run of `seconds` shows, from its full time down to 00:00:01.
QStringList countdown(std::int64_t seconds)
{
    QStringList texts;
    for (std::int64_t s = seconds; s > 0; --s)
        texts << clock_text(s);
    return texts;
}

QStringList actions(const Document &doc)
{
    QStringList list;
    for (const auto &entry : doc["logs"])
        list << QString::fromStdString(entry["action"].get<std::string>());
    return list;
}

} // namespace

class ReminderTabTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Scratch> scratch;
    // The store on the scratch's data file, read at the start as the
    // program reads it, and the window that shows the tab.
    std::unique_ptr<ClientStore> store;
    std::unique_ptr<QWidget> root;
    TimerTab *tab = nullptr;
    std::unique_ptr<QSignalSpy> clock;
    std::shared_ptr<TestClock> time;
    std::shared_ptr<FakePresence> presence;
    bool full_screen = false;
    int sounds = 0;

    // The tab asks the test's desktop, every 10 ms.
    void use_test_desktop()
    {
        presence = std::make_shared<FakePresence>();
        BreakDesktop desktop;
        desktop.presence = presence;
        desktop.presence_interval = 10ms;
        desktop.full_screen_active = [this] { return full_screen; };
        desktop.full_screen_interval = 10ms;
        desktop.play_alert_sound = [this] { ++sounds; };
        tab->use_desktop(desktop);
    }

    // True once the tab has taken an answer given after this call.
    [[nodiscard]] bool presence_looked() const
    {
        // Asked once more after an answer it took, which came after an ask
        // made now or later.
        const int asks = presence->asks;
        return QTest::qWaitFor([&] { return presence->asks >= asks + 2; }, 10000);
    }

    QLabel *status_line() const { return named<QLabel>(root.get(), "break_status"); }
    QPushButton *pause_button() const { return named<QPushButton>(root.get(), "pause_button"); }

    QString status() const { return status_line()->isVisible() ? status_line()->text() : QString(); }

    void choose_pause(const QString &choice)
    {
        QMenu *menu = pause_button()->menu();
        QVERIFY(menu);
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == choice)
                chosen = action;
        QVERIFY(chosen);
        chosen->trigger();
    }

    // The tab on the data file as it is, in a window of its own; a tab built
    // before goes first, and then its store, as a restart would end them.
    // `pace`: the real time one counted second takes.
    void build(std::chrono::nanoseconds pace)
    {
        clock.reset();
        tab = nullptr;
        root.reset();
        store.reset();
        time = std::make_shared<TestClock>(pace);
        const std::shared_ptr<QDateTime> now = scratch->now;
        store = std::make_unique<ClientStore>(scratch->data_path().toStdString(), [now] { return *now; });
        store->load_client_data();
        root = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(root.get());
        tab = new TimerTab(*store, 1s, time, root.get());
        layout->addWidget(tab);
        root->resize(1020, 720);
        root->show();
        clock = std::make_unique<QSignalSpy>(tab, &TimerTab::clock_shown);
    }

    void open(std::chrono::nanoseconds pace)
    {
        scratch->write_accepted();
        build(pace);
    }

    // Shows the window and waits until it is active; false when it never is.
    [[nodiscard]] bool show_active() const
    {
        root->show();
        root->activateWindow();
        return QTest::qWaitForWindowActive(root.get());
    }

    // Presses the button at once: the event loop runs only while a box is up.
    QList<ShownBox> press()
    {
        return close_boxes_during([this] { timer_button(root.get())->click(); });
    }

    // Types the minutes and presses "Bắt đầu"; no box may come up.
    void start(const QString &minutes)
    {
        minutes_entry(root.get())->clear();
        type_text(minutes_entry(root.get()), minutes);
        QVERIFY(press().isEmpty());
    }

    QStringList clock_texts(qsizetype from = 0) const
    {
        QStringList texts;
        for (qsizetype i = from; i < clock->size(); ++i)
            texts << clock->at(i).at(0).toString();
        return texts;
    }

    QList<BreakAlert *> alerts() const
    {
        QList<BreakAlert *> shown;
        for (auto *alert : root->findChildren<BreakAlert *>())
            if (alert->isVisible())
                shown << alert;
        return shown;
    }

    QStringList file_actions(const QString &path) const
    {
        const auto doc = read_client_data(file_bytes(path).toStdString());
        return doc ? actions(*doc) : QStringList{QStringLiteral("<unreadable>")};
    }

    // True when the last run's worker has ended, every call it posted has
    // been delivered, and the clock shows nothing new: a run that is over has
    // nothing more to show, not even what its worker posted before the stop.
    bool stays_quiet() const
    {
        const qsizetype shown = clock->size();
        const std::shared_ptr<const CountdownRun> run = tab->current_run();
        // Held by the tab and here alone: the worker has let it go, and so
        // has every call it posted, once that was delivered.
        if (run && !QTest::qWaitFor([&run] { return run.use_count() == 2; }, 10000))
            return false;
        QCoreApplication::sendPostedEvents();
        return clock->size() == shown;
    }

    // Waits, without letting the UI thread take anything the worker posts,
    // until the current run has counted `ticks` more seconds.
    bool hold_events_for(int ticks) const
    {
        const auto run = tab->current_run();
        const std::int64_t until = run->time_left.load() - ticks;
        QDeadlineTimer deadline(10s);
        while (run->time_left.load() > until) {
            if (deadline.hasExpired())
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    void verify_idle(const QString &minutes)
    {
        QVERIFY(!timer_running(root.get()));
        QCOMPARE(timer_button(root.get())->text(), QStringLiteral(u"Bắt đầu"));
        QVERIFY(timer_button(root.get())->styleSheet().contains(QStringLiteral("#0984e3")));
        QVERIFY(minutes_entry(root.get())->isEnabled());
        QCOMPARE(minutes_entry(root.get())->text(), minutes);
        QCOMPARE(countdown_label(root.get())->text(), QStringLiteral("00:00:00"));
    }

    void verify_running()
    {
        QVERIFY(timer_running(root.get()));
        QCOMPARE(timer_button(root.get())->text(), QStringLiteral(u"Dừng"));
        QVERIFY(timer_button(root.get())->styleSheet().contains(QStringLiteral("#d63031")));
        QVERIFY(!minutes_entry(root.get())->isEnabled());
    }

    // Starts a run of `minutes` and waits for its alert; null if none came.
    BreakAlert *alert_after(const QString &minutes)
    {
        const qsizetype before = alerts().size();
        start(minutes);
        if (!QTest::qWaitFor([&] { return alerts().size() == before + 1; }, 20000))
            return nullptr;
        return alerts().last();
    }

    // Closes the alert the way a row names, the user's keys going to it.
    void close_alert(BreakAlert *alert, const QString &how)
    {
        const auto to_the_alert = [alert] {
            alert->activateWindow();
            return QTest::qWaitForWindowActive(alert);
        };
        if (how == QStringLiteral(u"Đã hiểu")) {
            QTest::mouseClick(alert->close_button, Qt::LeftButton);
        } else if (how == QStringLiteral("snooze")) {
            QTest::mouseClick(alert->snooze_button, Qt::LeftButton);
        } else if (how == QStringLiteral("Escape")) {
            QVERIFY(to_the_alert());
            QTest::keyClick(alert, Qt::Key_Escape);
        } else if (how == QStringLiteral("Enter")) {
            QVERIFY(to_the_alert());
            QCOMPARE(alert->focusWidget(), alert->close_button);
            QTest::keyClick(alert, Qt::Key_Return);
        } else if (how == QStringLiteral("Tab, Enter")) {
            // From "Đã hiểu" the keyboard reaches the snooze, and Enter
            // presses it rather than closing the alert.
            QVERIFY(to_the_alert());
            QTest::keyClick(alert, Qt::Key_Tab);
            QCOMPARE(alert->focusWidget(), alert->snooze_button);
            QTest::keyClick(alert, Qt::Key_Return);
        } else if (how == QStringLiteral("window")) {
            // As the window manager's close button does.
            QVERIFY(alert->windowHandle()->close());
        } else {
            QFAIL("no such way to close");
        }
    }

private Q_SLOTS:
    void init() { scratch = std::make_unique<Scratch>(); }

    void cleanup()
    {
        clock.reset();
        tab = nullptr;
        // The tab first, then the store it writes to, then their folder.
        root.reset();
        store.reset();
        scratch.reset();
        // A worker still held wakes, finds its tab gone and ends.
        if (time)
            time->let_go();
        time.reset();
        presence.reset();
        full_screen = false;
        sounds = 0;
    }

    void the_tab_as_built()
    {
        open(5ms);
        QCOMPARE(minutes_entry(root.get())->text(), QStringLiteral("45"));
        QCOMPARE(minutes_entry(root.get())->accessibleName(), QStringLiteral(u"Nhắc sau mỗi:"));
        QLabel *label = countdown_label(root.get());
        verify_idle(QStringLiteral("45"));
        QVERIFY(!pause_button()->isVisible());
        QVERIFY(!status_line()->isVisible());
        // The clock is read out as its text.
        QAccessibleInterface *clock_access = QAccessible::queryAccessibleInterface(label);
        QVERIFY(clock_access);
        QCOMPARE(clock_access->text(QAccessible::Name), QStringLiteral("00:00:00"));
    }

    void bad_minutes_change_nothing_data()
    {
        QTest::addColumn<QString>("minutes");
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-5";
        QTest::newRow("fraction") << "1.5";
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("white space only") << QString::fromUtf16(u" \u3000");
        QTest::newRow("double underscore") << "4__5";
        QTest::newRow("too large") << QString::number(MAX_MINUTES + 1);
    }

    void bad_minutes_change_nothing()
    {
        QFETCH(QString, minutes);
        open(5ms);
        const QByteArray before = scratch->data_bytes();
        minutes_entry(root.get())->clear();
        type_text(minutes_entry(root.get()), minutes);
        const QList<ShownBox> boxes = press();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral(u"Lỗi"));
        QCOMPARE(boxes[0].text, QStringLiteral(u"Vui lòng nhập số phút hợp lệ."));
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        verify_idle(minutes);
        QVERIFY(!tab->current_run());
        QVERIFY(actions(store->document()).isEmpty());
        QCOMPARE(scratch->data_bytes(), before);
        QCOMPARE(clock->size(), 0);
    }

    void good_minutes_start_a_run_data()
    {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("full_time");
        QTest::newRow("45") << "45" << "45" << "00:45:00";
        QTest::newRow("white space around") << QString::fromUtf16(u"\u001c 45\u3000\t") << "45" << "00:45:00";
        QTest::newRow("leading zero") << "045" << "45" << "00:45:00";
        QTest::newRow("underscore and sign") << "+4_5" << "45" << "00:45:00";
        QTest::newRow("hours past two digits") << "6000" << "6000" << "100:00:00";
        QTest::newRow("largest") << QString::number(MAX_MINUTES) << QString::number(MAX_MINUTES)
                                 << clock_text(MAX_MINUTES * 60);
    }

    void good_minutes_start_a_run()
    {
        QFETCH(QString, minutes);
        QFETCH(QString, logged);
        QFETCH(QString, full_time);
        open(20ms);
        start(minutes);
        verify_running();
        const QString entry = QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: %1 phút").arg(logged);
        QCOMPARE(actions(store->document()), QStringList{entry});
        QCOMPARE(file_actions(scratch->data_path()), QStringList{entry});
        QTRY_VERIFY(clock->size() >= 2);
        QCOMPARE(clock_texts().first(), full_time);
    }

    void a_one_minute_run_ends_with_the_alert()
    {
        open(2ms);
        start(QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 20000);
        QCOMPARE(clock_texts(), countdown(60) << QStringLiteral("00:00:00"));
        verify_idle(QStringLiteral("1"));
        QCOMPARE(actions(store->document()), (QStringList{START_1, ALERT}));
        QCOMPARE(file_actions(scratch->data_path()), (QStringList{START_1, ALERT}));
        QCOMPARE(time_left(root.get()), std::int64_t(0));

        BreakAlert *alert = alerts().first();
        QCOMPARE(alert->windowTitle(), QStringLiteral(u"OSKAVIN - Nhắc nghỉ"));
        QVERIFY(alert->isWindow());
        QVERIFY(alert->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(alert->windowModality(), Qt::NonModal);
        QCOMPARE(alert->parentWidget(), root.get());
        QVERIFY(alert->windowHandle() && !alert->windowHandle()->transientParent());
        QCOMPARE(alert->heading->text(), QStringLiteral(u"Đã đến giờ nghỉ giải lao"));
        QCOMPARE(alert->message->text(),
                 QStringLiteral(u"Hãy đứng dậy, uống nước và rời mắt khỏi màn hình vài phút."));
        QCOMPARE(alert->close_button->text(), QStringLiteral(u"Đã hiểu"));
        // The snooze, left of "Đã hiểu" and in its font, shows its whole text.
        QPushButton *snooze = alert->snooze_button;
        QCOMPARE(snooze->text(), QStringLiteral(u"Nhắc lại sau 5 phút"));
        QVERIFY(snooze->isVisible());
        QVERIFY(snooze->geometry().right() < alert->close_button->geometry().left());
        QCOMPARE(snooze->geometry().center().y(), alert->close_button->geometry().center().y());
        QCOMPARE(snooze->font(), alert->close_button->font());
        QVERIFY(snooze->width() >= snooze->fontMetrics().horizontalAdvance(snooze->text()) + 16);
        QCOMPARE(alert->focusWidget(), alert->close_button);

        // The main window stays usable while the alert is up.
        QVERIFY(!QApplication::activeModalWidget());
        // It comes up without taking the keyboard; once the user goes to it,
        // Escape closes it.
        alert->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(alert));
        QPointer<BreakAlert> gone = alert;
        QTest::keyClick(alert, Qt::Key_Escape);
        QTRY_VERIFY(!gone);
        QVERIFY(root->isVisible());
    }

    // A box of the main window holds up that window alone: the alert, kept
    // above it and covering the box on a small screen, still takes its answer.
    void an_alert_is_answered_while_a_box_is_up()
    {
        open(2ms);
        QPointer<BreakAlert> alert = alert_after(QStringLiteral("1"));
        QVERIFY(alert);
        minutes_entry(root.get())->clear();
        type_text(minutes_entry(root.get()), QStringLiteral("abc"));
        bool answered = false;
        bool box_still_up = false;
        QString said;
        QTimer::singleShot(0, this, [&] {
            const auto box = [] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); };
            if (!QTest::qWaitFor([&] { return box() && box()->isVisible(); }, 5000))
                return;
            QPointer<QMessageBox> shown = box();
            said = shown->text();
            // Through the alert's window, as a click from the window system
            // comes, so the modality of the windows decides where it goes.
            QTest::mouseClick(alert->windowHandle(), Qt::LeftButton, {},
                              alert->close_button->geometry().center());
            answered = QTest::qWaitFor([&] { return !alert; }, 5000);
            box_still_up = shown && shown->isVisible();
            if (shown)
                shown->buttons().first()->click();
        });
        timer_button(root.get())->click();
        QCOMPARE(said, QStringLiteral(u"Vui lòng nhập số phút hợp lệ."));
        QVERIFY(answered);
        QVERIFY(box_still_up);
        QCOMPARE(actions(store->document()), (QStringList{START_1, ALERT}));
    }

    // A clock text that the worker posted just before the stop arrives after
    // it, and must not show.
    void a_stop_drops_what_its_run_posted()
    {
        open(2ms);
        start(QStringLiteral("45"));
        QTRY_VERIFY(clock->size() >= 2);
        QVERIFY(hold_events_for(3));
        QVERIFY(press().isEmpty());
        const qsizetype at_stop = clock->size();
        verify_idle(QStringLiteral("45"));

        QVERIFY(stays_quiet());
        QCOMPARE(clock_texts(at_stop - 1), QStringList{QStringLiteral("00:00:00")});
        QCOMPARE(countdown_label(root.get())->text(), QStringLiteral("00:00:00"));
        QVERIFY(alerts().isEmpty());
        QCOMPARE(actions(store->document()), (QStringList{START_45, STOP}));
        QCOMPARE(file_actions(scratch->data_path()), (QStringList{START_45, STOP}));
    }

    // A worker that cannot go on ends its run: the tab is idle again and
    // says so, and the log tells of no stop the user never made.
    void a_failed_worker_ends_its_run()
    {
        open(2ms);
        start(QStringLiteral("45"));
        QTRY_VERIFY(clock->size() >= 2);
        time->fail();
        QList<ShownBox> boxes;
        QVERIFY(QTest::qWaitFor([&] {
            boxes << close_boxes_during([] { QTest::qWait(10); });
            return !boxes.isEmpty();
        }, 10000));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral(u"Lỗi"));
        QCOMPARE(boxes[0].text, QStringLiteral(u"Bộ đếm nghỉ giải lao đã dừng vì một lỗi."));
        verify_idle(QStringLiteral("45"));
        QVERIFY(stays_quiet());
        QVERIFY(alerts().isEmpty());
        QCOMPARE(actions(store->document()), QStringList{START_45});

        // The next press starts a new run.
        time->fail(false);
        start(QStringLiteral("45"));
        verify_running();
    }

    // Stopped and started again before the old worker wakes: the new run
    // counts alone, second by second from its full time, and the old worker
    // neither counts it nor shows anything.
    void stop_then_start_counts_the_new_run_alone()
    {
        open(2ms);
        start(QStringLiteral("45"));
        QTRY_VERIFY(clock->size() >= 2);
        QVERIFY(hold_events_for(2));
        qsizetype at_restart = 0;
        QVERIFY(close_boxes_during([&] {
            timer_button(root.get())->click();
            at_restart = clock->size();
            minutes_entry(root.get())->setText(QStringLiteral("30"));
            timer_button(root.get())->click();
        }).isEmpty());
        verify_running();

        QTRY_VERIFY_WITH_TIMEOUT(clock->size() >= at_restart + 40, 20000);
        QVERIFY(press().isEmpty());
        QVERIFY(stays_quiet());

        const QStringList after = clock_texts(at_restart);
        QVERIFY(after.size() > 40);
        QCOMPARE(after.mid(0, after.size() - 1), countdown(30 * 60).mid(0, after.size() - 1));
        QCOMPARE(after.last(), QStringLiteral("00:00:00"));
        QVERIFY(alerts().isEmpty());
        QCOMPARE(actions(store->document()),
                 (QStringList{START_45, STOP, QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: 30 phút"), STOP}));
    }

    void every_completed_run_opens_its_own_alert_data()
    {
        // Whether the second run starts after the first alert is up, or in
        // the moment between the first run's end and its alert: a press then
        // finds no run going, so it starts one, and the late alert must leave
        // that run alone.
        QTest::addColumn<bool>("before_the_first_alert");
        QTest::newRow("after the first alert") << false;
        QTest::newRow("before the first alert shows") << true;
    }

    void every_completed_run_opens_its_own_alert()
    {
        QFETCH(bool, before_the_first_alert);
        open(2ms);
        start(QStringLiteral("1"));
        if (before_the_first_alert) {
            const auto run = tab->current_run();
            QDeadlineTimer deadline(10s);
            while (run->running() && !deadline.hasExpired())
                std::this_thread::yield();
            QVERIFY(!run->running());
            QVERIFY(alerts().isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 20000);
        }
        // Counted before the press, which runs what is queued: the second
        // run's first text may show before the press returns.
        const qsizetype at_second = clock->size();
        QVERIFY(press().isEmpty());
        verify_running();
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 2, 20000);

        // The first alert, whenever it came, did not reset the second run.
        // Only the first run's last tick, still on its way, may come first.
        QStringList second = clock_texts(at_second);
        if (before_the_first_alert && !second.isEmpty() && second.first() == QStringLiteral("00:00:01"))
            second.removeFirst();
        QCOMPARE(second, countdown(60) << QStringLiteral("00:00:00"));
        verify_idle(QStringLiteral("1"));
        QCOMPARE(actions(store->document()), before_the_first_alert ? (QStringList{START_1, START_1, ALERT, ALERT})
                                                                 : (QStringList{START_1, ALERT, START_1, ALERT}));

        // Each alert closes by itself.
        const QList<BreakAlert *> both = alerts();
        QPointer<BreakAlert> closed = both[0];
        QTest::mouseClick(both[0]->close_button, Qt::LeftButton);
        QTRY_VERIFY(!closed);
        QCOMPARE(alerts(), QList<BreakAlert *>{both[1]});
        QVERIFY(root->isVisible());
        QCOMPARE(actions(store->document()).size(), 4);
    }

    // Each tick shows the whole seconds left to the run's end, and the alert
    // comes when that end is reached, however late a wake came.
    void a_late_wake_shows_what_is_left_data()
    {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<int>("late_seconds");
        // The clock after the late wake, and when the alert comes, in
        // seconds from the run's beginning.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("alert_at");
        // Two wakes on time, then the third, due 3 s in, comes late.
        QTest::newRow("5 s late") << "1" << 5 << "00:00:52" << 60;
        QTest::newRow("10 min late") << "45" << 600 << "00:34:57" << 45 * 60;
        QTest::newRow("10 min late, past the end") << "1" << 600 << "00:00:00" << 603;
    }

    void a_late_wake_shows_what_is_left()
    {
        QFETCH(QString, minutes);
        QFETCH(int, late_seconds);
        QFETCH(QString, shown);
        QFETCH(int, alert_at);
        open(0ns);
        time->hold();
        const std::chrono::nanoseconds begun = time->now();
        start(minutes);
        const std::int64_t full = minutes.toLongLong() * 60;
        for (int wake = 1; wake <= 3; ++wake) {
            QTRY_COMPARE(time->held_sleeps(), wake);
            time->wake(wake < 3 ? 0s : std::chrono::seconds(late_seconds));
        }
        QTRY_COMPARE(countdown_label(root.get())->text(), shown);
        const std::int64_t left = full - 3 - late_seconds;
        QStringList expected = countdown(full).mid(0, 3);
        if (left > 0) {
            expected << countdown(left);
            // The next wake keeps the one-second steps of the run's end.
            QTRY_COMPARE(time->held_sleeps(), 4);
            QVERIFY(alerts().isEmpty());
            QCOMPARE(time_left(root.get()), left);
            time->let_go();
        }
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 20000);
        QCOMPARE(time->now() - begun, std::chrono::seconds(alert_at));
        QCOMPARE(clock_texts(), expected << QStringLiteral("00:00:00"));
        QCOMPARE(actions(store->document()), (QStringList{start_entry(minutes.toInt()), ALERT}));
        verify_idle(minutes);
    }

    void the_repeat_box_as_built()
    {
        open(1ms);
        QCheckBox *box = repeat_box(tab);
        QCOMPARE(box->text(), QStringLiteral(u"Lặp lại"));
        QCOMPARE(box->accessibleName(), QStringLiteral(u"Lặp lại"));
        QVERIFY(!box->isChecked());
        QVERIFY(box->isVisible());
        // Right of "phút", on the same row.
        QLabel *unit = nullptr;
        for (QLabel *label : root->findChildren<QLabel *>())
            if (label->text() == QStringLiteral(u"phút"))
                unit = label;
        QVERIFY(unit);
        const QRect unit_rect(unit->mapTo(root.get(), QPoint(0, 0)), unit->size());
        const QRect box_rect(box->mapTo(root.get(), QPoint(0, 0)), box->size());
        QVERIFY(box_rect.left() >= unit_rect.right());
        QVERIFY(box_rect.top() < unit_rect.bottom() && unit_rect.top() < box_rect.bottom());
        // From the keyboard: the field, the box, then the button; Space ticks it.
        const QByteArray before = scratch->data_bytes();
        QVERIFY(show_active());
        minutes_entry(root.get())->setFocus();
        QTest::keyClick(minutes_entry(root.get()), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(box->isChecked());
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), timer_button(root.get()));

        // Never stored: the file did not change, and the next start shows it unticked.
        QCOMPARE(scratch->data_bytes(), before);
        build(1ms);
        QVERIFY(!repeat_box(tab)->isChecked());
        QVERIFY(actions(store->document()).isEmpty());
    }

    // What closing an alert starts, for every way of closing it, with
    // "Lặp lại" ticked or not, with or without a run going.
    void closing_an_alert_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("going");
        QTest::addColumn<QString>("field");
        // What the close logs and the clock the new run starts from; empty
        // when nothing starts.
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("full_time");
        const QString none;
        const QString repeat = start_entry(2);
        const QStringList closes = {QStringLiteral(u"Đã hiểu"), QStringLiteral("Escape"),
                                    QStringLiteral("Enter"), QStringLiteral("window")};
        const QStringList snoozes = {QStringLiteral("snooze"), QStringLiteral("Tab, Enter")};
        for (const bool going : {false, true}) {
            const char *run = going ? ", a run going" : "";
            for (const QString &how : closes) {
                QTest::addRow("unticked, %s%s", qPrintable(how), run)
                    << false << how << going << "2" << none << none;
                QTest::addRow("ticked, %s%s", qPrintable(how), run)
                    << true << how << going << "2" << (going ? none : repeat)
                    << (going ? none : QStringLiteral("00:02:00"));
            }
        }
        // While a run goes the snooze is not offered (see below).
        for (const QString &how : snoozes)
            for (const bool ticked : {false, true})
                QTest::addRow("%s, %s", ticked ? "ticked" : "unticked", qPrintable(how))
                    << ticked << how << false << "2" << SNOOZE << QStringLiteral("00:05:00");
        // A repeat is a press nobody made: a field without minutes starts
        // nothing, and no box says so.
        QTest::newRow("ticked, field not a number") << true << QStringLiteral(u"Đã hiểu") << false << "abc"
                                                    << none << none;
        QTest::newRow("ticked, field 0") << true << QStringLiteral("window") << false << "0" << none << none;
        // The snooze counts its own 5 minutes, whatever the field holds.
        QTest::newRow("snooze, field not a number") << false << QStringLiteral("snooze") << false << "abc"
                                                    << SNOOZE << "00:05:00";
    }

    void closing_an_alert()
    {
        QFETCH(bool, ticked);
        QFETCH(QString, how);
        QFETCH(bool, going);
        QFETCH(QString, field);
        QFETCH(QString, logged);
        QFETCH(QString, full_time);
        open(1ms);
        repeat_box(tab)->setChecked(ticked);
        QPointer<BreakAlert> alert = alert_after(QStringLiteral("1"));
        QVERIFY(alert);
        QStringList log{START_1, ALERT};
        if (going) {
            start(QStringLiteral("45"));
            log << START_45;
        }
        minutes_entry(root.get())->setText(field);
        // From here each worker stops at its next sleep, so a run that the
        // close starts shows its full time and waits there.
        time->hold();
        const CountdownRun *run_before = tab->current_run().get();
        const qsizetype shown_before = clock->size();

        QVERIFY(close_boxes_during([&] { close_alert(alert, how); }).isEmpty());
        QTRY_VERIFY(!alert);
        QVERIFY(alerts().isEmpty());
        if (!logged.isEmpty())
            log << logged;
        QCOMPARE(actions(store->document()), log);
        QCOMPARE(file_actions(scratch->data_path()), log);
        if (going) {
            // The run going is left as it was.
            QCOMPARE(tab->current_run().get(), run_before);
            QCOMPARE(tab->current_run()->seconds, std::int64_t(45 * 60));
            verify_running();
        } else if (logged.isEmpty()) {
            QCOMPARE(tab->current_run().get(), run_before);
            verify_idle(field);
            QVERIFY(stays_quiet());
        } else {
            // A run like any other: the field keeps its text, disabled, and
            // the clock counts from the run's full time.
            QVERIFY(tab->current_run().get() != run_before);
            verify_running();
            QCOMPARE(minutes_entry(root.get())->text(), field);
            QTRY_COMPARE(time->held_sleeps(), 1);
            QTRY_COMPARE(countdown_label(root.get())->text(), full_time);
            QCOMPARE(clock_texts(shown_before), QStringList{full_time});
        }
    }

    // The snooze starts a countdown only when none runs, so an alert offers
    // it only then: hidden while a run goes, back once the run is stopped
    // or has ended; the keyboard never reaches it hidden. Every alert sounds
    // as it opens.
    void the_snooze_is_offered_only_without_a_run()
    {
        open(1ms);
        use_test_desktop();
        QPointer<BreakAlert> alert = alert_after(QStringLiteral("1"));
        QVERIFY(alert);
        QCOMPARE(sounds, 1);
        QVERIFY(alert->snooze_button->isVisible());
        time->hold();
        start(QStringLiteral("45"));
        QVERIFY(!alert->snooze_button->isVisible());
        alert->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(alert));
        QCOMPARE(alert->focusWidget(), alert->close_button);
        QTest::keyClick(alert, Qt::Key_Tab);
        QCOMPARE(alert->focusWidget(), alert->close_button);
        QVERIFY(press().isEmpty());
        QVERIFY(alert->snooze_button->isVisible());
        time->let_go();
        // A second alert, opened while no run goes, offers it too; both hide
        // it when the next run starts.
        QPointer<BreakAlert> second = alert_after(QStringLiteral("1"));
        QVERIFY(second);
        QCOMPARE(sounds, 2);
        QVERIFY(second->snooze_button->isVisible() && alert->snooze_button->isVisible());
        time->hold();
        start(QStringLiteral("45"));
        QVERIFY(!second->snooze_button->isVisible() && !alert->snooze_button->isVisible());
        QCOMPARE(actions(store->document()), (QStringList{START_1, ALERT, START_45, STOP, START_1, ALERT, START_45}));
    }

    // "Tạm dừng" holds the run for the chosen time: the time left stays,
    // the line under the clock says until when, and at that time the count
    // goes on by itself from where it stood.
    void a_pause_ends_by_itself_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("until");
        QTest::newRow("30 phút") << QStringLiteral(u"30 phút") << 30 << "10:45";
        QTest::newRow("1 giờ") << QStringLiteral(u"1 giờ") << 60 << "11:15";
        QTest::newRow("2 giờ") << QStringLiteral(u"2 giờ") << 120 << "12:15";
    }

    void a_pause_ends_by_itself()
    {
        QFETCH(QString, choice);
        QFETCH(int, minutes);
        QFETCH(QString, until);
        open(0ns);
        time->hold();
        start(QStringLiteral("45"));
        QTRY_COMPARE(time->held_sleeps(), 1);
        time->wake();
        QTRY_COMPARE(countdown_label(root.get())->text(), QStringLiteral("00:44:59"));
        QTRY_COMPARE(time->held_sleeps(), 2);

        QPushButton *pause = pause_button();
        QVERIFY(pause->isVisible());
        QCOMPARE(pause->text(), QStringLiteral(u"Tạm dừng"));
        QStringList offered;
        for (QAction *action : pause->menu()->actions())
            offered << action->text();
        QCOMPARE(offered, (QStringList{QStringLiteral(u"30 phút"), QStringLiteral(u"1 giờ"), QStringLiteral(u"2 giờ")}));
        // Beside "Dừng", which stays in the middle, under the clock.
        QPushButton *button = timer_button(root.get());
        const QRect button_rect(button->mapTo(tab, QPoint(0, 0)), button->size());
        const QRect pause_rect(pause->mapTo(tab, QPoint(0, 0)), pause->size());
        QVERIFY(std::abs(button_rect.center().x() - tab->width() / 2) <= 1);
        QVERIFY(pause_rect.left() > button_rect.right());
        QCOMPARE(pause_rect.center().y(), button_rect.center().y());
        QVERIFY(show_active());
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), pause);

        const std::chrono::nanoseconds paused_at = time->now();
        const CountdownRun *counting = tab->current_run().get();
        choose_pause(choice);
        QCOMPARE(actions(store->document()),
                 (QStringList{START_45, QStringLiteral(u"Tạm dừng nhắc nghỉ %1 phút").arg(minutes)}));
        QCOMPARE(status(), QStringLiteral(u"Tạm dừng đến ") + until);
        const QRect clock_rect(countdown_label(root.get())->mapTo(tab, QPoint(0, 0)), countdown_label(root.get())->size());
        const QRect line_rect(status_line()->mapTo(tab, QPoint(0, 0)), status_line()->size());
        QVERIFY(line_rect.top() > clock_rect.bottom() && line_rect.bottom() < button->mapTo(tab, QPoint(0, 0)).y());
        QCOMPARE(pause->text(), QStringLiteral(u"Tiếp tục"));
        QVERIFY(!pause->menu());
        QVERIFY(timer_running(root.get()));
        QCOMPARE(time_left(root.get()), std::int64_t(2699));
        QCOMPARE(countdown_label(root.get())->text(), QStringLiteral("00:44:59"));
        QCOMPARE(button->text(), QStringLiteral(u"Dừng"));
        QVERIFY(!minutes_entry(root.get())->isEnabled());
        QVERIFY(tab->current_run().get() != counting);

        // The worker of the run that counted ends; the pause's own sleeps
        // until its end, and then goes on from where the count stood.
        QTRY_COMPARE(time->held_sleeps(), 3);
        const qsizetype shown = clock->size();
        time->wake();
        QTRY_COMPARE(actions(store->document()).size(), 3);
        QCOMPARE(actions(store->document()).last(), RESUME);
        QCOMPARE(time->now() - paused_at, std::chrono::minutes(minutes));
        QCOMPARE(status(), QString());
        QCOMPARE(pause->text(), QStringLiteral(u"Tạm dừng"));
        QVERIFY(pause->menu());
        QTRY_COMPARE(time->held_sleeps(), 4);
        time->wake();
        QTRY_COMPARE(countdown_label(root.get())->text(), QStringLiteral("00:44:58"));
        QCOMPARE(clock_texts(shown), (QStringList{QStringLiteral("00:44:59"), QStringLiteral("00:44:58")}));
    }

    // During a pause, "Tiếp tục" goes on at once and "Dừng" stops as always.
    void a_pause_ended_early_data()
    {
        QTest::addColumn<bool>("resume");
        QTest::newRow("Tiếp tục") << true;
        QTest::newRow("Dừng") << false;
    }

    void a_pause_ended_early()
    {
        QFETCH(bool, resume);
        open(0ns);
        time->hold();
        start(QStringLiteral("45"));
        QTRY_COMPARE(time->held_sleeps(), 1);
        choose_pause(QStringLiteral(u"30 phút"));
        const std::shared_ptr<const CountdownRun> held = tab->current_run();
        QTRY_COMPARE(time->held_sleeps(), 2);
        const QString paused = QStringLiteral(u"Tạm dừng nhắc nghỉ 30 phút");
        if (resume) {
            QTest::mouseClick(pause_button(), Qt::LeftButton);
            QCOMPARE(actions(store->document()), (QStringList{START_45, paused, RESUME}));
            verify_running();
            QCOMPARE(tab->current_run()->seconds, std::int64_t(2700));
            QVERIFY(!tab->current_run()->held_until);
            QCOMPARE(pause_button()->text(), QStringLiteral(u"Tạm dừng"));
            QTRY_COMPARE(time->held_sleeps(), 3);
            QCOMPARE(countdown_label(root.get())->text(), QStringLiteral("00:45:00"));
        } else {
            QVERIFY(press().isEmpty());
            QCOMPARE(actions(store->document()), (QStringList{START_45, paused, STOP}));
            verify_idle(QStringLiteral("45"));
            QVERIFY(!pause_button()->isVisible());
        }
        QVERIFY(held->stopped());
        QCOMPARE(status(), QString());
    }

    // Away for NATURAL_BREAK or more while a run counts: that was the
    // break, logged, and the count starts again from the field's minutes.
    void an_absence_while_counting_data()
    {
        QTest::addColumn<int>("away_seconds");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("logged_minutes");
        QTest::newRow("6 minutes away") << 6 * 60 + 1 << false << 6;
        QTest::newRow("just under 5 minutes") << 5 * 60 << false << -1;
        QTest::newRow("locked for 7 minutes") << 7 * 60 + 1 << true << 7;
    }

    void an_absence_while_counting()
    {
        QFETCH(int, away_seconds);
        QFETCH(bool, locked);
        QFETCH(int, logged_minutes);
        open(0ns);
        use_test_desktop();
        time->hold();
        start(QStringLiteral("45"));
        for (int wake = 1; wake <= 3; ++wake) {
            QTRY_COMPARE(time->held_sleeps(), wake);
            time->wake();
        }
        QTRY_COMPARE(countdown_label(root.get())->text(), QStringLiteral("00:44:57"));
        const std::shared_ptr<const CountdownRun> counting = tab->current_run();
        // The clock stands still from here: the absence is what the desktop
        // tells, less the second of idle time after it.
        presence->idle_ms = locked ? 0 : away_seconds * 1000;
        presence->locked = locked;
        QVERIFY(presence_looked());
        if (locked) {
            presence->idle_ms = away_seconds * 1000;
            QVERIFY(presence_looked());
        }
        presence->locked = false;
        presence->idle_ms = 1000;
        QVERIFY(presence_looked());
        verify_running();
        if (logged_minutes < 0) {
            QCOMPARE(actions(store->document()), QStringList{START_45});
            QCOMPARE(tab->current_run(), counting);
            return;
        }
        QCOMPARE(actions(store->document()), (QStringList{START_45, natural_break(logged_minutes)}));
        QVERIFY(counting->stopped());
        QCOMPARE(tab->current_run()->seconds, std::int64_t(2700));
        QTRY_COMPARE(countdown_label(root.get())->text(), QStringLiteral("00:45:00"));
        QVERIFY(alerts().isEmpty());
    }

    // A run that ends while the user is away keeps its alert: back after
    // less than NATURAL_BREAK, the alert opens then; after more, the
    // absence was the break, and "Lặp lại" starts the next run.
    void a_run_that_ends_while_away_data()
    {
        QTest::addColumn<int>("away_seconds");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QStringList>("logged");
        // The run's minute passes while the user is away.
        QTest::newRow("back after 3 minutes") << 120 << false << false << QStringList{START_1, ALERT};
        QTest::newRow("locked, back after a minute") << 0 << true << true << QStringList{START_1, ALERT};
        QTest::newRow("back after 10 minutes") << 600 << false << false << QStringList{START_1, natural_break(10)};
        QTest::newRow("back after 10 minutes, Lặp lại")
            << 600 << false << true << QStringList{START_1, natural_break(10), START_1};
    }

    void a_run_that_ends_while_away()
    {
        QFETCH(int, away_seconds);
        QFETCH(bool, locked);
        QFETCH(bool, ticked);
        QFETCH(QStringList, logged);
        open(0ns);
        use_test_desktop();
        repeat_box(tab)->setChecked(ticked);
        presence->idle_ms = away_seconds * 1000;
        presence->locked = locked;
        time->hold();
        start(QStringLiteral("1"));
        QVERIFY(presence_looked());
        time->let_go();
        QTRY_COMPARE_WITH_TIMEOUT(tab->waiting_alerts(), 1, 20000);
        verify_idle(QStringLiteral("1"));
        QVERIFY(alerts().isEmpty());
        QCOMPARE(actions(store->document()), QStringList{START_1});
        QVERIFY(presence_looked());
        QCOMPARE(tab->waiting_alerts(), 1);
        QCOMPARE(status(), QString());

        time->hold();
        presence->locked = false;
        presence->idle_ms = 1000;
        // Back, the tab stops asking unless a new run starts.
        QTRY_COMPARE(tab->waiting_alerts(), 0);
        QCOMPARE(actions(store->document()), logged);
        const bool alerted = logged.last() == ALERT;
        QCOMPARE(alerts().size(), alerted ? 1 : 0);
        QCOMPARE(sounds, alerted ? 1 : 0);
        if (logged.last() == START_1)
            verify_running();
        else
            verify_idle(QStringLiteral("1"));
        // With nothing left to watch, nothing is asked.
        if (!timer_running(root.get())) {
            const int asks = presence->asks;
            QTest::qWait(100);
            QCOMPARE(presence->asks, asks);
        }
    }

    // A run that ends while a full-screen window is active keeps its alert
    // until that window leaves full screen, and the line under the clock
    // says so; the line then goes back to what it said before.
    void no_alert_over_a_full_screen_window()
    {
        open(0ns);
        use_test_desktop();
        presence->missing = true;
        full_screen = true;
        start(QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(tab->waiting_alerts(), 1, 20000);
        verify_idle(QStringLiteral("1"));
        QVERIFY(alerts().isEmpty());
        QCOMPARE(actions(store->document()), QStringList{START_1});
        QCOMPARE(status(), FULL_SCREEN_WAIT);
        full_screen = false;
        QTRY_COMPARE(alerts().size(), 1);
        QCOMPARE(actions(store->document()), (QStringList{START_1, ALERT}));
        QCOMPARE(sounds, 1);
        QCOMPARE(tab->waiting_alerts(), 0);
        QCOMPARE(status(), NO_PRESENCE);
    }

    // Where no source tells the idle time, the line under the clock says so
    // from the first run on, for as long as the program runs, and nothing
    // is asked again.
    void a_desktop_that_cannot_tell()
    {
        open(1ms);
        use_test_desktop();
        presence->missing = true;
        QCOMPARE(status(), QString());
        start(QStringLiteral("45"));
        QTRY_COMPARE(status(), NO_PRESENCE);
        const int asks = presence->asks;
        QCOMPARE(asks, 1);
        QVERIFY(press().isEmpty());
        start(QStringLiteral("45"));
        QTest::qWait(100);
        QCOMPARE(presence->asks, asks);
        QCOMPARE(status(), NO_PRESENCE);
        // A pause says its own line meanwhile.
        choose_pause(QStringLiteral(u"1 giờ"));
        QCOMPARE(status(), QStringLiteral(u"Tạm dừng đến 11:15"));
        QVERIFY(press().isEmpty());
        QCOMPARE(status(), NO_PRESENCE);
    }

    // With "Lặp lại" ticked the breaks go on: the snooze's 5 minutes, then the
    // field's minutes again. Unticked during a run, the run ends as usual and
    // nothing follows its alert.
    void a_rhythm_of_repeats_and_snoozes()
    {
        open(500us);
        QVERIFY(show_active());
        repeat_box(tab)->setFocus();
        QTest::keyClick(repeat_box(tab), Qt::Key_Space);
        QVERIFY(repeat_box(tab)->isChecked());

        QPointer<BreakAlert> first = alert_after(QStringLiteral("1"));
        QVERIFY(first);
        const qsizetype after_first = clock->size();
        time->hold();
        QTest::mouseClick(first->snooze_button, Qt::LeftButton);
        QTRY_VERIFY(!first);
        verify_running();
        QCOMPARE(tab->current_run()->seconds, std::int64_t(300));
        time->let_go();
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 30000);
        QCOMPARE(clock_texts(after_first), countdown(300) << QStringLiteral("00:00:00"));

        // The repeat's worker waits at its first sleep while the box is
        // unticked, from the keyboard.
        time->hold();
        QPointer<BreakAlert> second = alerts().first();
        QTest::mouseClick(second->close_button, Qt::LeftButton);
        QTRY_VERIFY(!second);
        verify_running();
        QCOMPARE(tab->current_run()->seconds, std::int64_t(60));
        QVERIFY(show_active());
        repeat_box(tab)->setFocus();
        QTest::keyClick(repeat_box(tab), Qt::Key_Space);
        QVERIFY(!repeat_box(tab)->isChecked());
        time->let_go();

        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 20000);
        verify_idle(QStringLiteral("1"));
        QPointer<BreakAlert> third = alerts().first();
        QTest::mouseClick(third->close_button, Qt::LeftButton);
        QTRY_VERIFY(!third);
        verify_idle(QStringLiteral("1"));
        QVERIFY(stays_quiet());
        QCOMPARE(actions(store->document()), (QStringList{START_1, ALERT, SNOOZE, ALERT, START_1, ALERT}));
    }

    // Closing the main window ends the program, which then closes the alerts
    // still open. Nobody answered them: with "Lặp lại" ticked no run starts,
    // and the log does not say one did.
    void the_program_ending_answers_no_alert()
    {
        open(1ms);
        repeat_box(tab)->setChecked(true);
        QPointer<BreakAlert> alert = alert_after(QStringLiteral("1"));
        QVERIFY(alert);
        time->hold();
        root->close();
        // What the end of the program does with the windows left open.
        QApplication::closeAllWindows();
        QTRY_VERIFY(!alert);
        QVERIFY(!timer_running(root.get()));
        QCOMPARE(actions(store->document()), (QStringList{START_1, ALERT}));
        QCOMPARE(file_actions(scratch->data_path()), (QStringList{START_1, ALERT}));
    }

    void keyboard_starts_and_stops()
    {
        open(20ms);
        minutes_entry(root.get())->setFocus();
        minutes_entry(root.get())->selectAll();
        QTest::keyClicks(minutes_entry(root.get()), QStringLiteral("2"));
        QTest::keyClick(minutes_entry(root.get()), Qt::Key_Return);
        verify_running();
        QTRY_VERIFY(clock->size() >= 1);
        QCOMPARE(clock_texts().first(), QStringLiteral("00:02:00"));
        timer_button(root.get())->setFocus();
        QTest::keyClick(timer_button(root.get()), Qt::Key_Space);
        verify_idle(QStringLiteral("2"));
        QCOMPARE(actions(store->document()),
                 (QStringList{QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: 2 phút"), STOP}));
    }

    // The tab, its window and the whole screen can go while a worker sleeps;
    // the worker then wakes, posts nothing and ends.
    void the_tab_may_go_while_its_worker_sleeps()
    {
        open(200ms);
        start(QStringLiteral("1"));
        QTRY_VERIFY(clock->size() >= 1);
        const std::weak_ptr<const CountdownRun> run = tab->current_run();
        clock.reset();
        tab = nullptr;
        root.reset();
        store.reset();
        QTRY_VERIFY(run.expired());
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<BreakAlert *>(window));
        QCOMPARE(file_actions(scratch->data_path()), QStringList{START_1});
    }
};

OSKAVIN_TEST_MAIN(ReminderTabTest)
#include "test_reminder_tab.moc"
