/*
 * Exercises the subscriptions table's day-dependent parts: a DayWatch that wakes at midnight, by
 * wall-clock alarm or by a bounded timer, so the client refreshes the status column in place; the
 * tints and contrast of near-expiry cells; the attention line and its counts; and desktop
 * notifications sent over D-Bus. Most tests build an OskavinClient on a Scratch whose clock the
 * test sets, then call DayWatch::check() by hand in place of the midnight wake-up. The
 * notification tests hold the org.freedesktop.Notifications name on a second session-bus
 * connection through RecordingNotifications, and they skip when no session bus is reachable.
 * all_delivered() makes sure the client's earlier calls have been handled before a test checks the
 * service. The last test runs the built program as a separate process against that same service.
 */
#include "app/oskavin_client.h"
#include "product/identity.h"
#include "subscriptions/attention.h"
#include "subscriptions/day_watch.h"
#include "subscriptions/subscriptions_model.h"
#include "support/client_options.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>

#include <chrono>
#include <cmath>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace oskavin;
using namespace oskavin::test;
using namespace std::chrono_literals;

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor &colour)
{
    // Linearises one sRGB channel given in 0..1: values up to 0.04045 scale linearly and values
    // above follow the 2.4 power curve. For example, 1.0 stays 1.0 and 0.5 gives about 0.214.
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // Weights the linear channels by the eye's sensitivity; the weights sum to 1, so white gives 1
    // and black gives 0.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// Divides the lighter luminance by the darker, each offset by 0.05, so argument order does not
// matter and the result runs from 1 for equal colours to 21 for black on white (1.05 / 0.05).
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString status(QTableView *table, int row)
{
    // Reads the days-left text through the view's own model, so row numbers are rows as the table
    // shows them, after any sort the view applies.
    return table->model()->index(row, SubscriptionsModel::DaysLeft).data().toString();
}

QLabel *attention_line(QWidget *root)
{
    // Finds the label by object name and returns null when there is none. It shares its name with
    // attention_line(AttentionCounts) from attention.h; the argument type tells the two apart.
    return root->findChild<QLabel *>(QStringLiteral("attention_line"));
}

// Records on 2026-12-15 in every class, in an order that is not the urgency's.
const char *const NEAR_RECORDS = R"("subscriptions": [
    {"service": "A", "expiry": "2026-12-20"}, {"service": "B", "expiry": "2026-12-10"},
    {"service": "C", "expiry": "2027-01-30"}, {"service": "D", "expiry": "2026-12-15"},
    {"service": "E", "expiry": "2026-02-30"}, {"service": "F", "expiry": "2026-12-14"},
    {"service": "G", "expiry": "2026-12-22"}, {"service": "H", "expiry": "2026-12-23"},
    {"service": "I", "expiry": "2026-12-16"}, {"service": "J", "expiry": "2026-12-20"}])";

// Expected body for NEAR_RECORDS on 2026-12-15, sorted by days left: B (-5), F (-1), D (0), I (1)
// and A (5) fill five lines, and J (5) and G (7) are counted in the last line. C (46 days) and H
// (8 days) are too far off, and E's 30 February is no date.
const QString NEAR_BODY = QStringLiteral(u"B: Quá hạn 5 ngày\nF: Quá hạn 1 ngày\nD: Hết hạn hôm nay\n"
                                         u"I: 1 ngày\nA: 5 ngày\n… và 2 gói khác");

// A notification service of the test's own on the session bus, on a
// connection of its own, that records what it is asked.
class RecordingNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call as received, its eight arguments in the specification's order, plus the id
    // this service returned.
    struct Notification {
        QString app_name;
        uint replaces_id;
        QString app_icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expire_timeout;
        uint id;
    };
    // Each successful Notify in arrival order; failed calls are not added.
    QList<Notification> notifications;
    // Counts calls to GetCapabilities and Notify, failed ones included, so a test can see whether
    // the client asked at all. GetServerInformation is not counted, so the all_delivered() ping
    // leaves this count alone.
    int asked = 0;
    // When set, GetCapabilities answers with a D-Bus error.
    bool fail_capabilities = false;
    // When set, Notify answers with an error and records nothing.
    bool fail_notify = false;
    // Decides whether body-markup is advertised; the notification test checks that the client
    // escapes service names only when it is.
    bool markup = true;

    // A connection of its own, named so the destructor can close it, means the client's calls
    // arrive from another peer over the bus rather than inside one connection.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-service"));

    // False when there is no bus, or the name is another service's.
    bool start()
    {
        // Needs all three, in order: a live bus, the object exported so its public slots become
        // the interface's methods, then the well-known name. registerService fails while another
        // service holds that name.
        return bus.isConnected()
            && bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
            && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // Releases only the name; the object stays exported, so the missing-service row can take the
    // name back later with registerService.
    void stop() { bus.unregisterService(QStringLiteral("org.freedesktop.Notifications")); }
    // Drops the name and the object before closing the named connection, so the bus is free for
    // the next test's start().
    ~RecordingNotifications() override
    {
        stop();
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
    }

    // Emits ActionInvoked, the signal a notification server sends when the user picks an action,
    // from this service's path and interface, carrying the notification id and the action key.
    void invoke(uint id, const QString &key)
    {
        bus.send(QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                            QStringLiteral("org.freedesktop.Notifications"),
                                            QStringLiteral("ActionInvoked")) << id << key);
    }

public Q_SLOTS:
    // Advertises actions and body every time, and body-markup only while markup is set.
    QStringList GetCapabilities()
    {
        ++asked;
        // After sendErrorReply, QtDBus ignores the slot's return value, so the caller gets only
        // the error.
        if (fail_capabilities)
            sendErrorReply(QDBusError::Failed, QStringLiteral("failing on purpose"));
        return markup ? QStringList{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")}
                      : QStringList{QStringLiteral("actions"), QStringLiteral("body")};
    }
    // Records the call and returns the id that the client passes back as replaces_id for its next
    // notification.
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expire_timeout)
    {
        ++asked;
        if (fail_notify) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("failing on purpose"));
            // This 0 never reaches the caller, who receives the error instead.
            return 0;
        }
        // Keeps a replaced id; otherwise new ids count up from 40, so none is 0, which means no
        // replacement. For example, the first call gets 40, and a later call with replaces_id 40
        // keeps 40.
        const uint id = replaces_id ? replaces_id : 40 + static_cast<uint>(notifications.size());
        notifications.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id});
        return id;
    }
    // Non-const reference parameters become D-Bus output arguments, so the reply carries four
    // strings. all_delivered() uses this call as a ping that changes no recorded state.
    QString GetServerInformation(QString &vendor, QString &version, QString &spec_version)
    {
        vendor = version = spec_version = QStringLiteral("test");
        return QStringLiteral("test");
    }
};

// Waits until the program's own bus connection has delivered everything sent
// before: the service handles calls in their order.
[[nodiscard]] bool all_delivered()
{
    // Sent on the default session connection, the one the client in this process uses, so it
    // queues behind the client's earlier calls to the same service.
    QDBusPendingCall ping = QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation")));
    // Waits ten seconds at most; returns false on a timeout or an error reply.
    return QTest::qWaitFor([&] { return ping.isFinished(); }, 10000) && !ping.isError();
}

// The list the handler below appends to. qInstallMessageHandler takes a plain function pointer, so
// the lambda cannot capture and reaches the list through this global instead; only one
// ConsoleCapture may live at a time.
QStringList *captured_messages = nullptr;

// Whatever the program writes to the console while it lives, but for what
// the offscreen platform says it cannot do with a window.
struct ConsoleCapture {
    QStringList messages;
    // The handler in place before construction, restored on destruction.
    QtMessageHandler previous;
    ConsoleCapture()
    {
        captured_messages = &messages;
        // Every Qt message between construction and destruction reaches this handler whatever its
        // type, debug output included.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            // Drops the offscreen platform's lines about window features it lacks; every other
            // line counts against the test.
            if (!text.startsWith(QStringLiteral("This plugin does not support")))
                captured_messages->append(text);
        });
    }
    // Restores the earlier handler first, then clears the pointer the handler used.
    ~ConsoleCapture() { qInstallMessageHandler(previous); captured_messages = nullptr; }
};

} // namespace

// Each private slot is a QtTest case; a slot ending in _data supplies rows to the slot of the same
// name without that suffix.
class DayAndColoursTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The table left open past midnight shows the new day's statuses, as a
    // change of the status column alone: the selection and the sort stay.
    void the_statuses_follow_midnight()
    {
        // Scratch supplies a data directory and a shared clock, now, that the client and its
        // DayWatch read, so setting *scratch.now moves time for both.
        Scratch scratch;
        *scratch.now = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 30));
        scratch.write_accepted(R"("subscriptions": [{"service": "A", "expiry": "2026-12-15", "note": ""},
                                                    {"service": "B", "expiry": "2026-12-20", "note": ""}])");
        QWidget root;
        OskavinClient client(&root, client_options(scratch));
        QTableView *table = subs_tree(client.root);
        // Row 0 is A, which expires on the clock's own day.
        QCOMPARE(status(table, 0), QStringLiteral(u"Hết hạn hôm nay"));
        auto *watch = root.findChild<DayWatch *>();
        QVERIFY(watch);
        // The next due time is the coming midnight.
        QCOMPARE(watch->due(), QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
        // It sleeps the thirty seconds to midnight (less what this test
        // took to get here, which a loaded machine may make long).
        QVERIFY(!watch->timer().isActive());
        QVERIFY(watch->remaining());
        // Thirty seconds from 23:59:30, with about 20 seconds of slack for a slow run and one
        // second for rounding.
        QVERIFY(*watch->remaining() > 10s && *watch->remaining() <= 31s);
        // Selects B so the test can see that the selection survives the refresh.
        table->selectRow(1);
        auto *model = root.findChild<SubscriptionsModel *>();
        QVERIFY(model);
        // The three spies tell a reset, an in-place change and a reordering apart; only
        // dataChanged may fire.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        QSignalSpy moves(model, &QAbstractItemModel::layoutChanged);

        // Before midnight the check changes nothing, the selection included.
        *scratch.now = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59));
        // At 23:59:59 the clock still reads the 15th, so check() has no new day to act on.
        watch->check();
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(changes.size(), 0);
        QVERIFY(watch->remaining());

        *scratch.now = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 1));
        // At 00:00:01 on the 16th, A (due the 15th) is one day overdue and B (due the 20th) has
        // four days left.
        watch->check();
        QCOMPARE(status(table, 0), QStringLiteral(u"Quá hạn 1 ngày"));
        QCOMPARE(status(table, 1), QStringLiteral(u"4 ngày"));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(moves.size(), 0);
        // A single dataChanged that covers rows 0 to 1 of the days-left column and nothing wider.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0][0].value<QModelIndex>(), model->index(0, SubscriptionsModel::DaysLeft));
        QCOMPARE(changes[0][1].value<QModelIndex>(), model->index(1, SubscriptionsModel::DaysLeft));
        const QModelIndexList selected = table->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), 1);
        // The watch is now due at the following midnight.
        QCOMPARE(watch->due(), QDateTime(QDate(2026, 12, 17), QTime(0, 0)));
        QVERIFY(watch->remaining());

        // Sorted by name going down, the next midnight keeps that order and
        // the selected row.
        table->sortByColumn(SubscriptionsModel::Service, Qt::DescendingOrder);
        QCOMPARE(table->model()->index(0, SubscriptionsModel::Service).data().toString(), u"B"_qs);
        // Row 1 is now A.
        table->selectRow(1);
        *scratch.now = QDateTime(QDate(2026, 12, 17), QTime(0, 0, 1));
        // On the 17th, B has three days left and A is two days overdue, and both rows stay where
        // the sort put them.
        watch->check();
        // A second dataChanged, still with no reset.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(table->model()->index(0, SubscriptionsModel::Service).data().toString(), u"B"_qs);
        QCOMPARE(status(table, 0), QStringLiteral(u"3 ngày"));
        QCOMPARE(status(table, 1), QStringLiteral(u"Quá hạn 2 ngày"));
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(table->selectionModel()->selectedRows().first().row(), 1);
    }

    // Idle, the watch sleeps until midnight, wakes then, and sleeps until
    // the next one: no wake-up in between.
    void the_watch_sleeps_until_midnight()
    {
        // Shared, so the clock lambda sees later changes; 23:00 is one hour before midnight.
        auto now = std::make_shared<QDateTime>(QDate(2026, 12, 15), QTime(23, 0));
        // No parent, and a new-day callback that does nothing, because only the sleep is checked
        // here.
        DayWatch idle(nullptr, [now] { return *now; }, [] {});
        // shown() tells the watch which day is on screen; the test then expects the next midnight
        // as its due time.
        idle.shown(now->date());
        // On the alarm path the bounded timer stays idle.
        QVERIFY(idle.on_alarm());
        QVERIFY(!idle.timer().isActive());
        QVERIFY(idle.remaining());
        // One hour to midnight minus the time already passed, hence the 50-minute floor.
        QVERIFY(*idle.remaining() > 50min && *idle.remaining() <= 1h + 1s);

        // A clock that runs, a moment before midnight.
        QElapsedTimer running;
        running.start();
        // 300 ms before midnight, moving forward with real elapsed time.
        const QDateTime start(QDate(2026, 12, 15), QTime(23, 59, 59, 700));
        const auto clock = [&] { return start.addMSecs(running.elapsed()); };
        int new_days = 0;
        DayWatch *watch = nullptr;
        // The callback reports the new day back through shown(), so the watch moves on to the next
        // midnight. watch is assigned on the next line, before the event loop can run this
        // callback.
        DayWatch owner_watch(nullptr, clock, [&] { ++new_days; watch->shown(clock().date()); });
        watch = &owner_watch;
        watch->shown(start.date());
        // Allows up to a minute for a wait of about 300 ms, to cover a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(new_days, 1, 60000);
        QCOMPARE(watch->due(), QDateTime(QDate(2026, 12, 17), QTime(0, 0)));
        QVERIFY(watch->on_alarm());
        QVERIFY(!watch->timer().isActive());
        // About 24 hours to the next midnight; the 20-hour floor allows for delay.
        QVERIFY(watch->remaining() && *watch->remaining() > 20h);
    }

    // Without a wall-clock alarm (here: no file descriptor left for it),
    // the bounded timer notices a new day, once; and the program becoming
    // active again (as after a wake from sleep) notices one too.
    void the_timer_and_waking_notice_a_new_day()
    {
        auto now = std::make_shared<QDateTime>(QDate(2026, 12, 15), QTime(23, 0));
        int new_days = 0;
        DayWatch *watch = nullptr;
        std::unique_ptr<DayWatch> owner_watch;
        {
            // open() returns the lowest free descriptor number; the descriptor is closed again at
            // once.
            const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            QVERIFY(lowest_free >= 0);
            ::close(lowest_free);
            rlimit files{};
            QCOMPARE(::getrlimit(RLIMIT_NOFILE, &files), 0);
            // A soft limit equal to that number leaves no free descriptor under the limit, so
            // whatever the DayWatch tries to open during construction fails. The hard limit is
            // kept so the old soft limit can be restored.
            const rlimit none{rlim_t(lowest_free), files.rlim_max};
            QCOMPARE(::setrlimit(RLIMIT_NOFILE, &none), 0);
            // The fourth argument is the bound on the fallback timer; 10 ms keeps the test fast.
            owner_watch = std::make_unique<DayWatch>(nullptr, [now] { return *now; },
                                                     [&] { ++new_days; watch->shown(now->date()); },
                                                     std::chrono::milliseconds(10));
            // Restored right after construction, so nothing else in the process runs short of
            // descriptors.
            QCOMPARE(::setrlimit(RLIMIT_NOFILE, &files), 0);
        }
        // The callback uses watch only from the event loop, which does not run before this
        // assignment.
        watch = owner_watch.get();
        // Without a descriptor the alarm could not be set up, so the watch relies on its timer.
        QVERIFY(!watch->on_alarm());
        watch->shown(now->date());
        QVERIFY(watch->timer().isActive());
        // The interval is no longer than the 10 ms bound.
        QVERIFY(watch->timer().interval() <= 10);
        // Several ticks on the same day must not report a new day.
        QTest::qWait(50);
        QCOMPARE(new_days, 0);
        *now = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 0));
        // Midnight of the 16th; the next tick reports it.
        QTRY_COMPARE(new_days, 1);
        QTest::qWait(50);
        // The callback's shown() moved the watch onto the 16th, so later ticks stay quiet: one
        // report in all, not one for each tick.
        QCOMPARE(new_days, 1);

        // Asleep across midnight: the first activation after waking refills.
        int woken = 0;
        // A one-hour bound keeps the timer from firing during this part, so only an activation can
        // notice the new day.
        DayWatch asleep(nullptr, [now] { return *now; }, [&] { ++woken; }, std::chrono::hours(1));
        asleep.shown(now->date());
        // Becoming active on the same day reports nothing.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(woken, 0);
        *now = QDateTime(QDate(2026, 12, 18), QTime(7, 30));
        // The date jumps three days while the program is inactive; going inactive reports nothing
        // by itself.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(woken, 0);
        // This activation finds a day other than the shown one and reports it once.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(woken, 1);
    }

    // Expiries are counted from 2026-12-15, the day these expectations treat as today. Seven days
    // ahead is the last tinted day and eight days is not.
    void status_colours_data()
    {
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<bool>("coloured");
        QTest::newRow("overdue") << u"2026-12-10"_qs << true;
        QTest::newRow("today") << u"2026-12-15"_qs << true;
        QTest::newRow("tomorrow") << u"2026-12-16"_qs << true;
        QTest::newRow("in 7 days") << u"2026-12-22"_qs << true;
        QTest::newRow("in 8 days") << u"2026-12-23"_qs << false;
        // 30 February parses as no date, so that row gets no status tint.
        QTest::newRow("unreadable date") << u"2026-02-30"_qs << false;
    }

    // Near expiry the status cell is tinted, its text readable (WCAG AA) on
    // the tint; the texts, also as assistive technology reads them, stay.
    void status_colours()
    {
        QFETCH(QString, expiry);
        QFETCH(bool, coloured);
        Scratch scratch;
        // One record built from the row's expiry.
        scratch.write_accepted(QStringLiteral(R"("subscriptions": [{"service": "A", "expiry": "%1", "note": "n"}])")
                                   .arg(expiry).toStdString());
        QWidget root;
        OskavinClient client(&root, client_options(scratch));
        const QAbstractItemModel *model = subs_tree(client.root)->model();
        const QModelIndex cell = model->index(0, SubscriptionsModel::DaysLeft);
        const QVariant text = cell.data(Qt::ForegroundRole), background = cell.data(Qt::BackgroundRole);
        // Assistive technology reads the same status text that is displayed.
        QCOMPARE(cell.data(Qt::AccessibleTextRole), cell.data(Qt::DisplayRole));
        // Only the days-left column is tinted; the other columns carry neither role.
        for (int column : {SubscriptionsModel::Service, SubscriptionsModel::Expiry, SubscriptionsModel::Note}) {
            QVERIFY(!model->index(0, column).data(Qt::ForegroundRole).isValid());
            QVERIFY(!model->index(0, column).data(Qt::BackgroundRole).isValid());
        }
        if (!coloured) {
            QVERIFY(!text.isValid() && !background.isValid());
            return;
        }
        const QColor ink = text.value<QColor>(), tint = background.value<QColor>();
        QVERIFY(ink.isValid() && tint.isValid());
        // 4.5:1 is the WCAG AA minimum for normal text; on failure the message prints the ratio
        // found.
        QVERIFY2(contrast(ink, tint) >= 4.5, qPrintable(QString::number(contrast(ink, tint))));
        QVERIFY(tint != QColor(Qt::white));
    }

    // Overdue, today and soon look different from each other.
    void three_tints()
    {
        Scratch scratch;
        // As of 2026-12-15, A is overdue, B expires today and C expires in three days.
        scratch.write_accepted(R"("subscriptions": [{"service": "A", "expiry": "2026-12-01"},
                                                    {"service": "B", "expiry": "2026-12-15"},
                                                    {"service": "C", "expiry": "2026-12-18"}])");
        QWidget root;
        OskavinClient client(&root, client_options(scratch));
        const QAbstractItemModel *model = subs_tree(client.root)->model();
        // A set of exactly three RGB values shows the three classes got pairwise different tints;
        // rgb() sets alpha to opaque, so only colour counts.
        QSet<QRgb> tints;
        for (int row = 0; row < 3; ++row)
            tints.insert(model->index(row, SubscriptionsModel::DaysLeft).data(Qt::BackgroundRole).value<QColor>().rgb());
        QCOMPARE(tints.size(), 3);
    }

    // The line names only the classes whose count is non-zero, always in the order overdue, today,
    // soon; all zeros give an empty string.
    void the_attention_line_data()
    {
        QTest::addColumn<int>("overdue");
        QTest::addColumn<int>("today");
        QTest::addColumn<int>("soon");
        QTest::addColumn<QString>("line");
        QTest::newRow("all three") << 2 << 1 << 3
            << u"Lưu ý: 2 gói đã quá hạn, 1 gói hết hạn hôm nay, 3 gói sẽ hết hạn trong 7 ngày tới."_qs;
        QTest::newRow("today only") << 0 << 1 << 0 << u"Lưu ý: 1 gói hết hạn hôm nay."_qs;
        QTest::newRow("overdue and soon") << 12 << 0 << 1
            << u"Lưu ý: 12 gói đã quá hạn, 1 gói sẽ hết hạn trong 7 ngày tới."_qs;
        QTest::newRow("soon only") << 0 << 0 << 4 << u"Lưu ý: 4 gói sẽ hết hạn trong 7 ngày tới."_qs;
        QTest::newRow("nothing") << 0 << 0 << 0 << QString();
    }

    void the_attention_line()
    {
        QFETCH(int, overdue);
        QFETCH(int, today);
        QFETCH(int, soon);
        QFETCH(QString, line);
        AttentionCounts counts;
        counts.overdue = overdue;
        counts.today = today;
        counts.soon = soon;
        // The attention_line(AttentionCounts) overload from attention.h, not the widget lookup
        // above.
        QCOMPARE(attention_line(counts), line);
    }

    // The statuses the table shows, most urgent first, the list's order among
    // equals; past five lines the rest are counted.
    void what_needs_attention_and_the_notifications_body()
    {
        // Wraps the records in braces to form a whole JSON object, then takes its subscriptions
        // array.
        const Document list = Document::parse(std::string("{") + NEAR_RECORDS + "}")["subscriptions"];
        // From 2026-12-15 seven records qualify: B and F overdue, D today, and I, A, J and G
        // within seven days. A comes before J, both at five days, because A is earlier in the
        // list.
        const QList<AttentionItem> items = needing_attention(QDate(2026, 12, 15), &list);
        QStringList services;
        for (const AttentionItem &item : items)
            services << item.service;
        QCOMPARE(services, QStringList({u"B"_qs, u"F"_qs, u"D"_qs, u"I"_qs, u"A"_qs, u"J"_qs, u"G"_qs}));
        // Counted from the items or straight from the records, the same.
        for (const AttentionCounts &counts : {count_attention(items), count_attention(QDate(2026, 12, 15), &list)}) {
            QCOMPARE(counts.overdue, 2);
            QCOMPARE(counts.today, 1);
            QCOMPARE(counts.soon, 4);
        }
        QCOMPARE(notification_body(items), NEAR_BODY);
        // Exactly five items give five lines and no count line.
        QCOMPARE(notification_body(items.mid(0, 5)), NEAR_BODY.section(QLatin1Char('\n'), 0, 4));
        // Six items give the five lines plus a count of one more.
        QCOMPARE(notification_body(items.mid(0, 6)),
                 NEAR_BODY.section(QLatin1Char('\n'), 0, 4) + u"\n… và 1 gói khác"_qs);
        // On 2026-11-01 even B is 39 days away, so nothing qualifies.
        QVERIFY(needing_attention(QDate(2026, 11, 1), &list).isEmpty());
        QVERIFY(notification_body({}).isEmpty());
        // A null list is treated as no records.
        QVERIFY(needing_attention(QDate(2026, 12, 15), nullptr).isEmpty());
    }

    // The line between the form and the table follows the table through adds,
    // deletes and a new day, in the tint of its most urgent part.
    void the_line_follows_every_refill()
    {
        Scratch scratch;
        scratch.write_accepted(R"("subscriptions": [{"service": "A", "expiry": "2026-12-10", "note": ""},
                                                    {"service": "B", "expiry": "2026-12-20", "note": ""}])");
        QWidget root;
        OskavinClient client(&root, client_options(scratch));
        // Shown, so that visibility and geometry reflect a real layout.
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QLabel *line = attention_line(&root);
        QVERIFY(line);
        QVERIFY(line->isVisible());
        // Between the form's last row and the table, on the same page.
        QWidget *page = line->parentWidget();
        QCOMPARE(subs_tree(client.root)->parentWidget(), page);
        const QWidget *add = find_button(&root, u"Thêm gói"_qs);
        // The add button's bottom edge, mapped into the page, lies above the line's top, and the
        // line ends above the table.
        QVERIFY(add->mapTo(page, QPoint(0, add->height())).y() < line->y());
        QVERIFY(line->geometry().bottom() < subs_tree(client.root)->y());
        // Checks the text, visibility, the palette against nearness_colours for the given class,
        // background filling, and the name and description that assistive technology reads.
        const auto expect = [&](const QString &text, Nearness tint) {
            QCOMPARE(line->text(), text);
            QVERIFY(line->isVisible());
            const CellColours colours = nearness_colours(tint);
            QCOMPARE(line->palette().color(QPalette::Window), colours.background);
            QCOMPARE(line->palette().color(QPalette::WindowText), colours.text);
            QVERIFY(line->autoFillBackground());
            QAccessibleInterface *read = QAccessible::queryAccessibleInterface(line);
            QCOMPARE(read->text(QAccessible::Name), text);
            QVERIFY(!read->text(QAccessible::Description).isEmpty());
        };
        // A (due 12-10) is overdue and B (due 12-20) has five days left; the overdue part decides
        // the tint.
        expect(u"Lưu ý: 1 gói đã quá hạn, 1 gói sẽ hết hạn trong 7 ngày tới."_qs, Nearness::Overdue);
        // Adds and deletes are told row by row, never as a reset.
        QSignalSpy resets(root.findChild<SubscriptionsModel *>(), &QAbstractItemModel::modelReset);

        // Adding C, due today, adds a today part, but overdue still decides the tint.
        service_entry(client.root)->setText(u"C"_qs);
        expiry_entry(client.root)->setText(u"2026-12-15"_qs);
        add_button(client.root)->click();
        expect(u"Lưu ý: 1 gói đã quá hạn, 1 gói hết hạn hôm nay, 1 gói sẽ hết hạn trong 7 ngày tới."_qs,
               Nearness::Overdue);
        // Row 0 is A; deleting it makes today the most urgent part.
        subs_tree(client.root)->selectRow(0);
        delete_button(client.root)->click();
        expect(u"Lưu ý: 1 gói hết hạn hôm nay, 1 gói sẽ hết hạn trong 7 ngày tới."_qs, Nearness::Today);
        // Deleting row 1 must leave only B's soon part.
        subs_tree(client.root)->selectRow(1);
        delete_button(client.root)->click();
        expect(u"Lưu ý: 1 gói sẽ hết hạn trong 7 ngày tới."_qs, Nearness::Soon);

        *scratch.now = QDateTime(QDate(2026, 12, 21), QTime(0, 0, 1));
        root.findChild<DayWatch *>()->check();
        expect(u"Lưu ý: 1 gói đã quá hạn."_qs, Nearness::Overdue);

        // Deleting the last record hides the line and empties its text.
        subs_tree(client.root)->selectRow(0);
        delete_button(client.root)->click();
        QVERIFY(line->isHidden());
        QVERIFY(line->text().isEmpty());
        // D is more than two months away and needs no attention, so the line stays hidden.
        service_entry(client.root)->setText(u"D"_qs);
        expiry_entry(client.root)->setText(u"2027-03-01"_qs);
        add_button(client.root)->click();
        QVERIFY(line->isHidden());
        QCOMPARE(resets.size(), 0);

        // A change of rows that no refill follows shows once its handler has returned.
        root.findChild<SubscriptionsModel *>()->append_record(
            Document{{"service", "E"}, {"expiry", "2026-12-21"}, {"note", ""}});
        // E expires on the clock's day, 21 December; QTRY spins the event loop so the deferred
        // update can run.
        QTRY_COMPARE(line->text(), u"Lưu ý: 1 gói hết hạn hôm nay."_qs);
        QVERIFY(line->isVisible());
    }

    // Desktop notifications: on a session bus with a service of the test's
    // own. The plain run has no bus; the run on a private bus does these.
    void notifications_at_start_and_at_a_new_day_data()
    {
        // One row per kind of service, split by whether body-markup is advertised.
        QTest::addColumn<bool>("markup");
        QTest::newRow("service that reads markup") << true;
        QTest::newRow("service of plain text") << false;
    }

    void notifications_at_start_and_at_a_new_day()
    {
        QFETCH(bool, markup);
        RecordingNotifications service;
        if (!service.start())
            QSKIP("no session bus of the test's own; the run under dbus-run-session covers this");
        // Set before the client exists, so its first GetCapabilities already sees the chosen
        // value.
        service.markup = markup;
        Scratch scratch;
        scratch.write_accepted(R"("subscriptions": [
            {"service": "A", "expiry": "2026-12-20"}, {"service": "B", "expiry": "2026-12-10"},
            {"service": "C & <Co>", "expiry": "2026-12-12"}, {"service": "D", "expiry": "2026-12-15"},
            {"service": "E", "expiry": "2026-02-30"}, {"service": "F", "expiry": "2026-12-14"},
            {"service": "G", "expiry": "2026-12-22"}, {"service": "H", "expiry": "2026-12-23"},
            {"service": "I", "expiry": "2026-12-16"}, {"service": "J", "expiry": "2026-12-20"}])");
        // A snapshot of the data file, used to show later that notifying writes nothing.
        const QByteArray before = scratch.data_bytes();
        ClientOptions options = client_options(scratch);
        options.desktop_notifications = true;
        QWidget root;
        OskavinClient client(&root, std::move(options));
        // The first notification is sent at start.
        QTRY_COMPARE(service.notifications.size(), 1);
        const RecordingNotifications::Notification first = service.notifications[0];
        QCOMPARE(first.app_name, u"OSKAVIN"_qs);
        // Nothing to replace yet.
        QCOMPARE(first.replaces_id, 0u);
        // The icon and the desktop-entry hint both carry APP_ID.
        QCOMPARE(first.app_icon, QString::fromUtf16(APP_ID));
        QCOMPARE(first.hints.value(u"desktop-entry"_qs).toString(), QString::fromUtf16(APP_ID));
        QCOMPARE(first.summary, u"Gói cần gia hạn"_qs);
        // With body-markup advertised, &, < and > in a name are escaped as entities; a plain-text
        // service gets the name as written.
        const QString name = markup ? u"C &amp; &lt;Co&gt;"_qs : u"C & <Co>"_qs;
        // Eight records qualify on 12-15: B (-5), C (-3), F (-1), D (0) and I (1) are listed, and
        // A, J and G are counted as three.
        QCOMPARE(first.body, u"B: Quá hạn 5 ngày\n"_qs + name + u": Quá hạn 3 ngày\nF: Quá hạn 1 ngày\n"
                                                            u"D: Hết hạn hôm nay\nI: 1 ngày\n… và 3 gói khác"_qs);
        QCOMPARE(first.actions, QStringList({u"default"_qs, u"Mở"_qs}));
        // -1 leaves the display time to the server.
        QCOMPARE(first.expire_timeout, -1);

        // The next day's notification replaces the first.
        *scratch.now = QDateTime(QDate(2026, 12, 20), QTime(0, 0, 1));
        root.findChild<DayWatch *>()->check();
        QTRY_COMPARE(service.notifications.size(), 2);
        // Replaces the first notification through its id, 40 in this service's numbering.
        QCOMPARE(service.notifications[1].replaces_id, first.id);
        // On 12-20 nine records qualify: the five listed, plus A and J expiring today, G in two
        // days and H in three, counted as four.
        QCOMPARE(service.notifications[1].body, u"B: Quá hạn 10 ngày\n"_qs + name + u": Quá hạn 8 ngày\n"
                 u"F: Quá hạn 6 ngày\nD: Quá hạn 5 ngày\nI: Quá hạn 4 ngày\n… và 4 gói khác"_qs);
        // Nothing is logged: the file is as it was.
        QCOMPARE(scratch.data_bytes(), before);
    }

    // Nothing at start, nor on a new day, while nothing needs attention; the
    // first day that has something is told.
    void no_notification_while_nothing_needs_attention()
    {
        RecordingNotifications service;
        if (!service.start())
            QSKIP("no session bus of the test's own; the run under dbus-run-session covers this");
        Scratch scratch;
        // Far is 168 days after 2026-12-15, and Bad's month 13 is no date, so nothing needs
        // attention at start.
        scratch.write_accepted(R"("subscriptions": [{"service": "Far", "expiry": "2027-06-01"},
                                                    {"service": "Bad", "expiry": "2026-13-01"}])");
        ClientOptions options = client_options(scratch);
        options.desktop_notifications = true;
        QWidget root;
        OskavinClient client(&root, std::move(options));
        // asked stays 0: the client did not even query capabilities.
        QVERIFY(all_delivered());
        QCOMPARE(service.asked, 0);
        *scratch.now = QDateTime(QDate(2027, 5, 1), QTime(0, 0, 1));
        root.findChild<DayWatch *>()->check();
        QVERIFY(all_delivered());
        QCOMPARE(service.asked, 0);
        *scratch.now = QDateTime(QDate(2027, 5, 28), QTime(0, 0, 1));
        root.findChild<DayWatch *>()->check();
        QTRY_COMPARE(service.notifications.size(), 1);
        QCOMPARE(service.notifications[0].body, u"Far: 4 ngày"_qs);
        // There is no earlier notification, so nothing is replaced.
        QCOMPARE(service.notifications[0].replaces_id, 0u);
    }

    // At a first start the notification waits for the agreement's acceptance.
    void a_notification_follows_acceptance()
    {
        RecordingNotifications service;
        if (!service.start())
            QSKIP("no session bus of the test's own; the run under dbus-run-session covers this");
        Scratch scratch;
        // Written directly rather than through write_accepted, so the client starts at the
        // agreement screen.
        write_file(scratch.data_path(), R"({"subscriptions": [{"service": "A", "expiry": "2026-12-15"}]})");
        ClientOptions options = client_options(scratch);
        options.desktop_notifications = true;
        QWidget root;
        OskavinClient client(&root, std::move(options));
        // No tabs before acceptance, and no call to the service.
        QVERIFY(!tabs(client.root));
        QVERIFY(all_delivered());
        QCOMPARE(service.asked, 0);
        // Ticking the box and pressing accept opens the main view, and only then is the
        // notification sent.
        root.findChild<QCheckBox *>()->setChecked(true);
        accept_button(client.root)->click();
        QTRY_COMPARE(service.notifications.size(), 1);
        QCOMPARE(service.notifications[0].body, u"A: Hết hạn hôm nay"_qs);
    }

    // "Mở" brings the main window to the front on the subscriptions tab.
    void open_raises_the_window_on_the_subscriptions_tab()
    {
        RecordingNotifications service;
        if (!service.start())
            QSKIP("no session bus of the test's own; the run under dbus-run-session covers this");
        Scratch scratch;
        scratch.write_accepted(R"("subscriptions": [{"service": "A", "expiry": "2026-12-10"}])");
        ClientOptions options = client_options(scratch);
        options.desktop_notifications = true;
        QWidget root;
        OskavinClient client(&root, std::move(options));
        root.show();
        QTRY_COMPARE(service.notifications.size(), 1);
        // Moves off the subscriptions tab so that the switch back can be seen.
        tabs(client.root)->setCurrentIndex(2);
        QWidget other;
        // Another window takes the focus, so the raise can be observed.
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        // Acts as the server: the default action on the first notification.
        service.invoke(service.notifications[0].id, u"default"_qs);
        QTRY_COMPARE(QApplication::activeWindow(), &root);
        // Index 0 is the subscriptions tab.
        QCOMPARE(tabs(client.root)->currentIndex(), 0);
        QVERIFY(root.isVisible());
    }

    // Without a service, or with one that fails, nothing else happens: no
    // box, nothing on the console, nothing logged; the next day tries again.
    void a_missing_or_failing_service_changes_nothing_data()
    {
        // Notify fails in every row; the rows differ in whether the name is held and whether
        // GetCapabilities fails too.
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("capabilities_fail");
        QTest::newRow("no service") << false << false;
        QTest::newRow("failing service") << true << true;
        QTest::newRow("failing Notify") << true << false;
    }

    void a_missing_or_failing_service_changes_nothing()
    {
        QFETCH(bool, present);
        QFETCH(bool, capabilities_fail);
        RecordingNotifications service;
        if (!service.start())
            QSKIP("no session bus of the test's own; the run under dbus-run-session covers this");
        // Releasing the name leaves the bus with no notification service.
        if (!present)
            service.stop();
        service.fail_capabilities = capabilities_fail;
        service.fail_notify = true;
        Scratch scratch;
        scratch.write_accepted(R"("subscriptions": [{"service": "A", "expiry": "2026-12-10"}])");
        const QByteArray before = scratch.data_bytes();
        ClientOptions options = client_options(scratch);
        options.desktop_notifications = true;
        QWidget root;
        // Installed before the client exists, so its output at start is captured.
        ConsoleCapture console;
        {
            OskavinClient client(&root, std::move(options));
            root.show();
            if (present)
                QTRY_COMPARE(service.asked, capabilities_fail ? 1 : 2);
            // The line still shows the overdue record; the failure changed nothing else.
            QTRY_VERIFY(attention_line(&root)->isVisible());
            // The service comes (back), and the next day is told.
            if (!present)
                QVERIFY(service.bus.registerService(u"org.freedesktop.Notifications"_qs));
            // The next day's attempt must succeed.
            service.fail_capabilities = service.fail_notify = false;
            *scratch.now = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 1));
            root.findChild<DayWatch *>()->check();
            QTRY_COMPARE(service.notifications.size(), 1);
            // 0 because no earlier notification got through.
            QCOMPARE(service.notifications[0].replaces_id, 0u);
            // No error box is open.
            QVERIFY(!QApplication::activeModalWidget());
        }
        // Checked after the client is destroyed, so its shutdown output counts too.
        QVERIFY2(console.messages.isEmpty(), qPrintable(console.messages.join(u'\n')));
        QCOMPARE(scratch.data_bytes(), before);
    }

    // The program itself tells at start.
    void the_program_tells_at_start()
    {
        RecordingNotifications service;
        if (!service.start())
            QSKIP("no session bus of the test's own; the run under dbus-run-session covers this");
        Scratch scratch;
        scratch.write_accepted(R"("subscriptions": [{"service": "Netflix", "expiry": "2000-01-01"}])");
        // A runtime directory of the child's own, separate from the test's.
        QTemporaryDir runtime;
        QProcess program;
        program.setWorkingDirectory(scratch.dir.path());
        // The child inherits this environment, including the session bus address, so it reaches
        // this test's service.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        environment.insert(u"XDG_RUNTIME_DIR"_qs, runtime.path());
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(OSKAVIN_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        // Twenty seconds allowed for a whole process start-up.
        QTRY_COMPARE_WITH_TIMEOUT(service.notifications.size(), 1, 20000);
        QCOMPARE(service.notifications[0].app_name, u"OSKAVIN"_qs);
        // An expiry in 2000 is overdue by a count that depends on the real date, so only the
        // prefix is compared.
        QVERIFY(service.notifications[0].body.startsWith(u"Netflix: Quá hạn "_qs));
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        // After terminate() the program must finish within ten seconds and report exit code 0.
        QCOMPARE(program.exitCode(), 0);
    }
};

OSKAVIN_TEST_MAIN(DayAndColoursTest)
#include "test_day_and_colours.moc"
