#include "reminder/countdown.h"
#include "reminder/countdown_run.h"

#include <QTest>

#include <thread>

using namespace oskavin;
using namespace std::chrono_literals;

class CountdownTest : public QObject {
    Q_OBJECT

    std::shared_ptr<CountdownLink> link_;
    QList<std::int64_t> shown_;
    bool alerted_ = false;

public:
    Q_INVOKABLE void deliver_posted()
    {
        for (const RunEvent &event : link_->take()) {
            if (event.kind == RunEvent::Clock)
                shown_ << event.seconds;
            else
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
        // for a span would sleep as long as the machine has been up.
        clock->sleep_until(before);
        QVERIFY(clock->now() - after < 10s);
    }

    // On the system's clock the count starts at its full time and falls a
    // whole second at each step, and the alert comes once the end time is
    // reached, never before.
    void a_run_on_the_system_clock_ends_at_its_end_time()
    {
        const auto clock = system_countdown_clock();
        link_ = std::make_shared<CountdownLink>(this, "deliver_posted()");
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
