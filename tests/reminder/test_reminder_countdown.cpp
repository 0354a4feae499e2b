#include "reminder/away.h"
#include "reminder/countdown.h"
#include "reminder/countdown_run.h"

#include <QTest>

#include <algorithm>
#include <thread>

using namespace oskavin;
using namespace std::chrono_literals;

class CountdownTest : public QObject {
    Q_OBJECT

    std::shared_ptr<CountdownLink> link_;
    QList<std::int64_t> shown_;
    bool alerted_ = false;
    QList<RunEvent::Kind> kinds_;
    QList<const CountdownRun *> runs_;

public:
    void deliver_posted()
    {
        for (const RunEvent &event : link_->take()) {
            kinds_ << event.kind;
            runs_ << event.run.get();
            if (event.kind == RunEvent::Clock)
                shown_ << event.seconds;
            else if (event.kind == RunEvent::Alert)
                alerted_ = true;
        }
    }

private Q_SLOTS:
    void the_system_clock_sleeps_until_its_time()
    {
        const auto clock = system_countdown_clock();
        using steady = std::chrono::steady_clock;
        const steady::time_point steady_0 = steady::now();
        const std::chrono::nanoseconds before = clock->now();
        const steady::time_point steady_1 = steady::now();
        const std::chrono::nanoseconds until = before + 30ms;
        clock->sleep_until(until);
        const steady::time_point steady_2 = steady::now();
        const std::chrono::nanoseconds after = clock->now();
        const steady::time_point steady_3 = steady::now();
        QVERIFY(after >= until);
        // It keeps the steady clock's pace while the machine is awake: what
        // it counted lies between what the steady clock counted inside and
        // around the two readings.
        QVERIFY(after - before >= steady_2 - steady_1);
        QVERIFY(after - before <= steady_3 - steady_0);
        // A time gone by returns without sleeping; a sleep that took the time
        // for a span would sleep at least as long as the machine had been up
        // when `before` was read.
        clock->sleep_until(before);
        QVERIFY(clock->now() - after < before);
    }

    // On the system's clock the count starts at its full time and falls a
    // whole second at each step, and the alert comes once the end time is
    // reached, never before.
    void a_run_on_the_system_clock_ends_at_its_end_time()
    {
        const auto clock = system_countdown_clock();
        link_ = std::make_shared<CountdownLink>(this, [this] { deliver_posted(); });
        const auto run = std::make_shared<CountdownRun>(40);
        constexpr std::chrono::nanoseconds tick = 10ms;
        const std::chrono::nanoseconds begun = clock->now();
        std::thread(run_timer, run, link_, clock, tick).detach();
        QTRY_VERIFY_WITH_TIMEOUT(alerted_, 20000);
        QVERIFY(clock->now() - begun >= 40 * tick);
        link_->close();
        QVERIFY(!shown_.isEmpty());
        QCOMPARE(shown_.first(), std::int64_t(40));
        for (qsizetype i = 1; i < shown_.size(); ++i)
            QVERIFY(shown_[i] < shown_[i - 1]);
        QVERIFY(shown_.last() >= 1);
        QCOMPARE(run->time_left.load(), std::int64_t(0));
        QVERIFY(!run->running() && !run->stopped());
    }

    // Looks at the user's idle time, each "seconds on the clock:idle
    // seconds", with "L" for a locked screen; what the last look finds.
    void absences_data()
    {
        QTest::addColumn<QString>("looks");
        // The absence's seconds when the last look finds the user back, else -1.
        QTest::addColumn<int>("absence");
        QTest::addColumn<bool>("away");
        QTest::newRow("there throughout") << "0:5 5:10 10:2" << -1 << false;
        QTest::newRow("idle under a minute is not away") << "0:59 50:1" << -1 << false;
        QTest::newRow("away, then back") << "0:30 5:65 300:360 305:1" << 364 << false;
        QTest::newRow("still away") << "0:30 5:65 300:360" << -1 << true;
        QTest::newRow("begun before the first look") << "0:400 5:1" << 404 << false;
        QTest::newRow("a short absence") << "0:70 10:1" << 79 << false;
        // The lock counts as away however little idle it reports, and an
        // idle time counted again from the lock does not shorten the absence.
        QTest::newRow("locked") << "0:10:L 200:0:L 400:2" << 408 << false;
        QTest::newRow("back, then away again") << "0:70 10:1 20:65" << -1 << true;
    }

    void absences()
    {
        QFETCH(QString, looks);
        QFETCH(int, absence);
        QFETCH(bool, away);
        AwayWatch watch;
        std::optional<std::chrono::nanoseconds> found;
        for (const QString &look : looks.split(u' ')) {
            const QStringList parts = look.split(u':');
            found = watch.look(std::chrono::seconds(parts[0].toInt()), std::chrono::seconds(parts[1].toInt()),
                               parts.size() > 2);
        }
        QCOMPARE(found ? int(std::chrono::duration_cast<std::chrono::seconds>(*found).count()) : -1, absence);
        QCOMPARE(watch.away(), away);
        QCOMPARE(whole_minutes(5min + 59s), 5LL);
        // Forgotten, an absence under way is no absence when the user is back.
        watch.forget();
        QVERIFY(!watch.look(1h, 1s, false));
    }

    // A held run counts nothing until its hold is over, then says so and
    // counts from then; stopped while held, its worker posts nothing.
    void a_held_run_counts_from_the_end_of_its_hold()
    {
        const auto clock = system_countdown_clock();
        link_ = std::make_shared<CountdownLink>(this, [this] { deliver_posted(); });
        shown_.clear();
        kinds_.clear();
        runs_.clear();
        alerted_ = false;
        const std::chrono::nanoseconds until = clock->now() + 60ms;
        const auto run = std::make_shared<CountdownRun>(3, until);
        const auto stopped = std::make_shared<CountdownRun>(3, clock->now() + 30ms);
        // Stopped before its hold is over, as a pause ended early is.
        QVERIFY(stopped->stop());
        std::thread(run_timer, run, link_, clock, 10ms).detach();
        std::thread(run_timer, stopped, link_, clock, 10ms).detach();
        QTRY_VERIFY_WITH_TIMEOUT(alerted_, 10000);
        QVERIFY(clock->now() >= until + 30ms);
        QCOMPARE(kinds_.first(), RunEvent::Resumed);
        // A loaded machine may wake late and skip seconds, even all of them.
        QVERIFY(std::all_of(shown_.begin(), shown_.end(), [](std::int64_t s) { return s >= 1 && s <= 3; }));
        QCOMPARE(run->time_left.load(), std::int64_t(0));
        QTRY_COMPARE(stopped.use_count(), 1L);
        QCoreApplication::sendPostedEvents();
        QVERIFY(std::all_of(runs_.begin(), runs_.end(), [&run](const CountdownRun *r) { return r == run.get(); }));
    }

    void minutes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("minutes");
        // What the field would count; -1 for a refusal.
        const qint64 refused = -1;
        const QString max = QString::number(MAX_MINUTES);

        QTest::newRow("plain") << "45" << qint64(45);
        QTest::newRow("leading zeros") << "045" << qint64(45);
        QTest::newRow("many leading zeros") << "00000000000000000000000000001" << qint64(1);
        QTest::newRow("plus") << "+45" << qint64(45);
        QTest::newRow("underscore") << "4_5" << qint64(45);
        QTest::newRow("underscores") << "1_0_0" << qint64(100);
        QTest::newRow("blanks") << "  45\t" << qint64(45);
        // Outside ASCII, and U+001C..U+001F, which QString::trimmed keeps.
        QTest::newRow("wide white space") << QString::fromUtf16(u"\u3000\u00a0\u001c45\u001f\u2028\u0085")
                                          << qint64(45);
        QTest::newRow("largest") << max << qint64(MAX_MINUTES);

        QTest::newRow("empty") << "" << refused;
        QTest::newRow("only white space") << QString::fromUtf16(u" \u3000 ") << refused;
        QTest::newRow("zero") << "0" << refused;
        QTest::newRow("minus zero") << "-0" << refused;
        QTest::newRow("negative") << "-5" << refused;
        QTest::newRow("fraction") << "1.5" << refused;
        QTest::newRow("letters") << "abc" << refused;
        QTest::newRow("trailing letter") << "45m" << refused;
        QTest::newRow("inner blank") << "4 5" << refused;
        QTest::newRow("sign alone") << "+" << refused;
        QTest::newRow("two signs") << "+-5" << refused;
        QTest::newRow("blank after sign") << "+ 5" << refused;
        QTest::newRow("double underscore") << "4__5" << refused;
        QTest::newRow("leading underscore") << "_45" << refused;
        QTest::newRow("underscore after sign") << "+_45" << refused;
        QTest::newRow("trailing underscore") << "45_" << refused;
        QTest::newRow("non-ASCII digits") << QString::fromUtf16(u"\u0664\u0665") << refused;
        QTest::newRow("full-width digits") << QString::fromUtf16(u"\uff14\uff15") << refused;
        QTest::newRow("Unicode minus") << QString::fromUtf16(u"\u22125") << refused;
        QTest::newRow("one past the largest") << QString::number(MAX_MINUTES + 1) << refused;
        QTest::newRow("far too large") << "99999999999999999999999" << refused;
        QTest::newRow("far too large, negative") << "-99999999999999999999999" << refused;
    }

    void minutes()
    {
        QFETCH(QString, text);
        QFETCH(qint64, minutes);
        QCOMPARE(parse_minutes(text).value_or(-1), minutes);
    }

    void clock_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("one second") << qint64(1) << "00:00:01";
        QTest::newRow("a minute less a second") << qint64(59) << "00:00:59";
        QTest::newRow("one minute") << qint64(60) << "00:01:00";
        QTest::newRow("45 minutes") << qint64(45 * 60) << "00:45:00";
        QTest::newRow("mixed") << qint64(3600 + 2 * 60 + 3) << "01:02:03";
        QTest::newRow("last second of a day") << qint64(24 * 3600 - 1) << "23:59:59";
        QTest::newRow("6000 minutes") << qint64(6000 * 60) << "100:00:00";
        QTest::newRow("largest count") << qint64(MAX_MINUTES * 60) << "2562047788015215:30:00";
    }

    void clock()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(clock_text(seconds), text);
    }
};

QTEST_GUILESS_MAIN(CountdownTest)
#include "test_reminder_countdown.moc"
