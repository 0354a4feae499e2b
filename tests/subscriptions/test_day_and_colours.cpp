#include "app/oskavin_client.h"
#include "subscriptions/day_watch.h"
#include "subscriptions/subscriptions_model.h"
#include "support/gui_helpers.h"
#include "support/test_main.h"

#include <QItemSelectionModel>
#include <QTableView>

#include <cmath>

using namespace oskavin;
using namespace oskavin::test;

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString status(QTableView *table, int row)
{
    return table->model()->index(row, SubscriptionsModel::DaysLeft).data().toString();
}

} // namespace

class DayAndColoursTest : public QObject {
    Q_OBJECT

private slots:
    // The table left open past midnight shows the new day's statuses.
    void the_table_is_refilled_at_midnight()
    {
        Scratch scratch;
        *scratch.now = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 30));
        scratch.write_accepted(R"("subscriptions": [{"service": "A", "expiry": "2026-12-15", "note": ""},
                                                    {"service": "B", "expiry": "2026-12-20", "note": ""}])");
        QWidget root;
        OskavinClient client(&root, scratch.options());
        QTableView *table = client.subs_tree();
        QCOMPARE(status(table, 0), QStringLiteral(u"Hết hạn hôm nay"));
        auto *watch = root.findChild<DayWatch *>();
        QVERIFY(watch);
        QCOMPARE(watch->due(), QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
        QVERIFY(watch->timer().isActive());
        // Thirty seconds to midnight (a coarse timer may be a little late).
        QVERIFY(watch->timer().remainingTime() > 29 * 1000 && watch->timer().remainingTime() <= 32 * 1000);
        table->selectRow(1);

        // Before midnight the check changes nothing, the selection included.
        *scratch.now = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59));
        watch->check();
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QVERIFY(watch->timer().isActive());

        *scratch.now = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 1));
        watch->check();
        QCOMPARE(status(table, 0), QStringLiteral(u"Quá hạn 1 ngày"));
        QCOMPARE(status(table, 1), QStringLiteral(u"4 ngày"));
        QVERIFY(table->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(watch->due(), QDateTime(QDate(2026, 12, 17), QTime(0, 0)));
        QVERIFY(watch->timer().isActive());
    }

    // The watch's own timer and the program becoming active again (as after
    // a wake from sleep) each notice a new day, once.
    void the_timer_and_waking_notice_a_new_day()
    {
        auto now = std::make_shared<QDateTime>(QDate(2026, 12, 15), QTime(23, 0));
        int new_days = 0;
        DayWatch *watch = nullptr;
        DayWatch owner_watch(nullptr, [now] { return *now; },
                             [&] { ++new_days; watch->shown(now->date()); }, std::chrono::milliseconds(10));
        watch = &owner_watch;
        watch->shown(now->date());
        QTest::qWait(50);
        QCOMPARE(new_days, 0);
        *now = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 0));
        QTRY_COMPARE(new_days, 1);
        QTest::qWait(50);
        QCOMPARE(new_days, 1);

        // Asleep across midnight: the first activation after waking refills.
        int woken = 0;
        DayWatch asleep(nullptr, [now] { return *now; }, [&] { ++woken; }, std::chrono::hours(1));
        asleep.shown(now->date());
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(woken, 0);
        *now = QDateTime(QDate(2026, 12, 18), QTime(7, 30));
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(woken, 0);
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(woken, 1);
    }

    void status_colours_data()
    {
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<bool>("coloured");
        QTest::newRow("overdue") << u"2026-12-10"_qs << true;
        QTest::newRow("today") << u"2026-12-15"_qs << true;
        QTest::newRow("tomorrow") << u"2026-12-16"_qs << true;
        QTest::newRow("in 7 days") << u"2026-12-22"_qs << true;
        QTest::newRow("in 8 days") << u"2026-12-23"_qs << false;
        QTest::newRow("unreadable date") << u"2026-02-30"_qs << false;
    }

    // Near expiry the status cell is tinted, its text readable (WCAG AA) on
    // the tint; the texts, also as assistive technology reads them, stay.
    void status_colours()
    {
        QFETCH(QString, expiry);
        QFETCH(bool, coloured);
        Scratch scratch;
        scratch.write_accepted(QStringLiteral(R"("subscriptions": [{"service": "A", "expiry": "%1", "note": "n"}])")
                                   .arg(expiry).toStdString());
        QWidget root;
        OskavinClient client(&root, scratch.options());
        const QAbstractItemModel *model = client.subs_tree()->model();
        const QModelIndex cell = model->index(0, SubscriptionsModel::DaysLeft);
        const QVariant text = cell.data(Qt::ForegroundRole), background = cell.data(Qt::BackgroundRole);
        QCOMPARE(cell.data(Qt::AccessibleTextRole), cell.data(Qt::DisplayRole));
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
        QVERIFY2(contrast(ink, tint) >= 4.5, qPrintable(QString::number(contrast(ink, tint))));
        QVERIFY(tint != QColor(Qt::white));
    }

    // Overdue, today and soon look different from each other.
    void three_tints()
    {
        Scratch scratch;
        scratch.write_accepted(R"("subscriptions": [{"service": "A", "expiry": "2026-12-01"},
                                                    {"service": "B", "expiry": "2026-12-15"},
                                                    {"service": "C", "expiry": "2026-12-18"}])");
        QWidget root;
        OskavinClient client(&root, scratch.options());
        const QAbstractItemModel *model = client.subs_tree()->model();
        QSet<QRgb> tints;
        for (int row = 0; row < 3; ++row)
            tints.insert(model->index(row, SubscriptionsModel::DaysLeft).data(Qt::BackgroundRole).value<QColor>().rgb());
        QCOMPARE(tints.size(), 3);
    }
};

OSKAVIN_TEST_MAIN(DayAndColoursTest)
#include "test_day_and_colours.moc"
