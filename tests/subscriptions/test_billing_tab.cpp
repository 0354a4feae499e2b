/*
 * Drives the client window's subscriptions tab through Qt Test to check prices, billing cycles,
 * auto-renewal, renewing by one cycle, sorting by price, the totals line and per-package reminder
 * lead times. Around each test, init() calls fresh() and cleanup() calls take_down(). A test seeds
 * the data file through start(), acts on widgets found by object name or through the table's
 * editors and menus, and then reads back the scratch data file, the last log action and the shown
 * lines. Helpers that must answer popups and modal boxes do it from a polling QTimer or queued
 * calls, not after the call that opened them. Two tests need no window: one checks the model's
 * kept facts against a full recount, the other checks count_attention on fixed lists.
 */
#include "app/oskavin_client.h"
#include "store/written_form.h"
#include "subscriptions/attention.h"
#include "subscriptions/day_watch.h"
#include "subscriptions/subscription_status.h"
#include "subscriptions/subscriptions_model.h"
#include "support/client_window.h"
#include "support/compare_json.h"
#include "support/test_main.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

using namespace oskavin;
using namespace oskavin::test;

namespace {

// Looks a widget up among all descendants of `root` by object name; it yields null when no widget
// of type T has that name, so callers check it or let QVERIFY fail.
template <class T>
T *child(QWidget *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

// Reads one cell of the table's current model in the given role as text, so tests see what the
// view shows, after any sorting.
QString cell(QTableView *table, int row, int column, int role = Qt::DisplayRole)
{
    return table->model()->index(row, column).data(role).toString();
}

// Parses the scratch data file afresh on each call; when read_client_data yields nothing, the
// result is an empty Document, so later lookups find no members.
Document file_document(const Scratch &scratch)
{
    const auto doc = read_client_data(scratch.data_bytes().toStdString());
    return doc ? *doc : Document();
}

// Takes the action text of the newest entry in "logs"; the file must already hold at least one log
// entry with a string action.
QString last_action(const Document &doc)
{
    return QString::fromStdString(doc["logs"].back()["action"].get<std::string>());
}

// The line's text while it shows, empty while it is hidden.
QString shown_line(QWidget *root, const char *name)
{
    auto *line = child<QLabel>(root, name);
    return line && line->isVisibleTo(root) ? line->text() : QString();
}

} // namespace

// Pairs the QObject test slots with the ClientWindow fixture, which provides root, client, scratch
// and the start/build helpers used below.
class BillingTabTest : public QObject, ClientWindow {
    Q_OBJECT

    void new_day(const QDate &day)
    {
        *scratch->now = QDateTime(day, QTime(9, 0));
        // After the scratch clock moves, the window's DayWatch is found and its check() is called
        // directly, so each test reads the table as of the new day right away.
        auto *watch = root->findChild<DayWatch *>();
        QVERIFY(watch);
        watch->check();
    }

    // Opens the cell's editor with F2 and gives it the focus.
    QWidget *edit_cell(int row, int column)
    {
        QTableView *table = subs_tree(client->root);
        root->activateWindow();
        table->setFocus();
        table->setCurrentIndex(table->model()->index(row, column));
        QTest::keyClick(table, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        // The editor counts only if it took the focus and sits in the table's viewport; otherwise
        // null comes back and the caller's QVERIFY fails.
        return editor && editor->parentWidget() == table->viewport() ? editor : nullptr;
    }

    // Presses "Gia hạn" on the first row and returns the menu's items; picks
    // the first with Return when `take_first`.
    QStringList renew_menu_items(bool take_first)
    {
        QTableView *table = subs_tree(client->root);
        table->selectRow(0);
        QTest::mouseClick(renew_button(client->root), Qt::LeftButton);
        QStringList items;
        // The menu may show after the click returns, so the test waits up to five seconds for a
        // popup that is a QMenu; with none it returns an empty list.
        if (!QTest::qWaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }, 5000))
            return items;
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        for (QAction *action : menu->actions())
            if (action->isVisible() && !action->isSeparator())
                items << action->text();
        // Return triggers the menu's current item, which the test takes to be the first; Escape
        // closes the menu and changes nothing.
        QTest::keyClick(menu, take_first ? Qt::Key_Return : Qt::Key_Escape);
        if (!QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 5000))
            items << QStringLiteral("(the menu stayed open)");
        return items;
    }

    // What the lead time's box offered, as answer_lead_time() found it.
    struct LeadTimeAnswer {
        bool enabled = false;
        QString title;
        // Holds the spin box's accessible name, or "(not focused)" when the focus never reached
        // it.
        QString field;
        // Stays -1 while no box was answered, so a test can tell the box never appeared.
        int offered = -1;
        // The menu and the box were gone in the end.
        bool closed = false;
    };

    // Opens the table's menu from the keyboard with the first row selected
    // (none when `select` is false), picks "Sửa số ngày nhắc trước…", types
    // `days` into its box and ends it with `key`.
    LeadTimeAnswer answer_lead_time(const QString &days, Qt::Key key, bool select = true)
    {
        QTableView *table = subs_tree(client->root);
        root->activateWindow();
        table->setFocus();
        if (select)
            table->selectRow(0);
        LeadTimeAnswer answer;
        // Counts poll ticks spent waiting for the spin box's focus; at 5 ms a tick, the 1000-tick
        // limit is about five seconds, the same as the final wait.
        int ticks_unfocused = 0;
        // Every 5 ms the timer looks first for the context menu, then for the modal box, because
        // both block the code that opened them.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // While the menu is up, each tick records whether the lead-time item is enabled and
            // closes the menu.
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions())
                    if (action->text() == QStringLiteral(u"Sửa số ngày nhắc trước…"))
                        answer.enabled = action->isEnabled();
                const QList<QAction *> actions = menu->actions();
                // Only an enabled item is picked; a greyed one makes the menu close with Escape,
                // leaving `offered` at -1.
                const auto item = std::find_if(actions.begin(), actions.end(), [](QAction *action) {
                    return action->text() == QStringLiteral(u"Sửa số ngày nhắc trước…") && action->isEnabled();
                });
                // Making the item active lets the queued Return trigger that item and not another.
                if (item != actions.end())
                    menu->setActiveAction(*item);
                // From the loop, not from this timer, which the box's own
                // loop would hold up.
                const Qt::Key key = item != actions.end() ? Qt::Key_Return : Qt::Key_Escape;
                QMetaObject::invokeMethod(menu, [menu, key] { QTest::keyClick(menu, key); }, Qt::QueuedConnection);
                return;
            }
            auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Once `offered` is set the days were typed, so later ticks while the box closes do
            // nothing and the answer is given once.
            if (!box || !box->isVisible() || answer.offered >= 0)
                return;
            auto *spin = box->findChild<QSpinBox *>();
            // A box without a spin box is not the lead-time box; rejecting it lets the final wait
            // end.
            if (!spin)
                return box->reject();
            // The focus comes once the box's window is active; it is
            // waited for a while, never for ever.
            if (!spin->hasFocus() && ++ticks_unfocused < 1000)
                return;
            // Title, field and the offered value are taken before any typing, so `offered` is what
            // the box held for the package.
            answer.title = box->windowTitle();
            answer.field = spin->hasFocus() ? spin->accessibleName() : QStringLiteral("(not focused)");
            answer.offered = spin->value();
            // Ctrl+A selects the spin box's text so the typed days replace the offered number
            // instead of adding to it.
            QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(spin, days);
            QTest::keyClick(spin, key);
        });
        poll.start();
        // A keyboard-reason context-menu event at viewport point (4, 4) is sent straight to the
        // table, so the test needs no real menu key.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4), table->viewport()->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(table, &event);
        // Done only when neither a popup nor a modal box is left; sendEvent returns early while
        // the timer drives the rest.
        answer.closed =
            QTest::qWaitFor([] { return !QApplication::activePopupWidget() && !QApplication::activeModalWidget(); }, 5000);
        return answer;
    }

private Q_SLOTS:
    void init() { fresh(); }
    void cleanup() { take_down(); }

    // A priced, monthly package that renews by itself: added through the
    // form, it never turns overdue as its billing days pass, and the file
    // keeps the date it was given.
    void a_self_renewing_package_rolls_on()
    {
        // Seeds one plain record, so the added package lands at index 1 and record 0 can be
        // checked as untouched.
        start(R"("subscriptions": [{"service": "Báo", "expiry": "2027-06-01", "note": ""}])");
        service_entry(client->root)->setText(QStringLiteral("Netflix"));
        expiry_entry(client->root)->setText(QStringLiteral("2026-12-20"));
        child<QLineEdit>(client->root, "price_entry")->setText(QStringLiteral("260.000"));
        auto *cycle = child<QComboBox>(client->root, "cycle_entry");
        auto *renews = child<QCheckBox>(client->root, "auto_renew_entry");
        // The auto-renew box starts disabled and becomes usable only after a cycle is chosen.
        QVERIFY(!renews->isEnabled());
        cycle->setCurrentIndex(cycle->findText(QStringLiteral(u"Hằng tháng")));
        QVERIFY(renews->isEnabled());
        renews->setChecked(true);
        child<QLineEdit>(client->root, "remind_entry")->setText(QStringLiteral("3"));
        // No message box may appear, so the add is expected to pass every check.
        QVERIFY(close_boxes_during([this] { add_button(client->root)->click(); }).isEmpty());

        const QByteArray added = scratch->data_bytes();
        // The price typed as "260.000" is stored as the plain digit string "260000", with the
        // cycle, auto_renew and remind_days beside it.
        COMPARE_JSON(file_document(*scratch)["subscriptions"][1],
                     Document::parse(R"({"service": "Netflix", "expiry": "2026-12-20", "note": "", "price": "260000",
                                         "cycle": "monthly", "auto_renew": true, "remind_days": 3})"));
        QCOMPARE(last_action(file_document(*scratch)), QStringLiteral(u"Thêm gói số: Netflix - hết hạn 2026-12-20"));
        // The plain package keeps its three members.
        COMPARE_JSON(file_document(*scratch)["subscriptions"][0],
                     Document::parse(R"({"service": "Báo", "expiry": "2027-06-01", "note": ""})"));
        QTableView *table = subs_tree(client->root);
        // Row 0 has no price, so its price cell is empty, while the monthly one shows the unit per
        // month.
        QCOMPARE(cell(table, 1, SubscriptionsModel::Price), QStringLiteral(u"260.000 ₫/tháng"));
        QCOMPARE(cell(table, 1, SubscriptionsModel::Cycle), QStringLiteral(u"Hằng tháng, tự động"));
        QCOMPARE(cell(table, 0, SubscriptionsModel::Price), QString());
        // The yearly figure is the monthly price times twelve: 260.000 × 12 = 3.120.000.
        QCOMPARE(shown_line(client->root, "totals_line"), QStringLiteral(u"Mỗi tháng: 260.000 ₫ · Mỗi năm: 3.120.000 ₫"));
        // Five days to 20 December puts the fixture's starting day at 15 December 2026.
        QCOMPARE(cell(table, 1, SubscriptionsModel::DaysLeft), QStringLiteral(u"5 ngày"));

        // Past two billing days (20 December and 20 January): the next one
        // is 20 February.
        new_day(QDate(2027, 1, 21));
        // From 21 January 2027 the next billing day, 20 February, is 30 days ahead, while the
        // Expiry cell keeps the stored date.
        QCOMPARE(cell(table, 1, SubscriptionsModel::DaysLeft), QStringLiteral(u"30 ngày"));
        QCOMPARE(cell(table, 1, SubscriptionsModel::Expiry), QStringLiteral("2026-12-20"));
        QVERIFY2(cell(table, 1, SubscriptionsModel::DaysLeft, Qt::ToolTipRole).contains(QStringLiteral("2027-02-20")),
                 qPrintable(cell(table, 1, SubscriptionsModel::DaysLeft, Qt::ToolTipRole)));
        // Thirty days is past the package's three-day lead time, so no warning shows.
        QCOMPARE(shown_line(client->root, "attention_line"), QString());
        // Within its own three days it warns, and the line no longer speaks
        // of 7 days.
        new_day(QDate(2027, 2, 18));
        QCOMPARE(cell(table, 1, SubscriptionsModel::DaysLeft), QStringLiteral(u"2 ngày"));
        // Two days is within the three-day lead time; since that lead time is not the default 7,
        // the line uses the wording without a day count.
        QCOMPARE(shown_line(client->root, "attention_line"), QStringLiteral(u"Lưu ý: 1 gói sắp hết hạn."));
        QCOMPARE(shown_line(client->root, "totals_line"), QStringLiteral(u"Mỗi tháng: 260.000 ₫ · Mỗi năm: 3.120.000 ₫"));
        // Nothing was written for the days that passed.
        QCOMPARE(scratch->data_bytes(), added);

        // A restart on a later day counts on and writes nothing either.
        *scratch->now = QDateTime(QDate(2027, 5, 21), QTime(9, 0));
        // Rebuilding the client on 21 May 2027 gives a next billing day of 20 June, 30 days ahead
        // again, with the file untouched.
        build(client_options(*scratch));
        QVERIFY(show_active());
        QCOMPARE(cell(subs_tree(client->root), 1, SubscriptionsModel::DaysLeft), QStringLiteral(u"30 ngày"));
        QCOMPARE(scratch->data_bytes(), added);
    }

    void a_price_that_cannot_be_read_is_refused()
    {
        start();
        service_entry(client->root)->setText(QStringLiteral("A"));
        expiry_entry(client->root)->setText(QStringLiteral("2027-01-01"));
        auto *price = child<QLineEdit>(client->root, "price_entry");
        // The comma decimal part is what the default currency refuses.
        price->setText(QStringLiteral("79.000,5"));
        const QByteArray before = scratch->data_bytes();
        const QList<ShownBox> boxes = close_boxes_during([this] { add_button(client->root)->click(); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral(u"Sai định dạng"));
        QCOMPARE(boxes[0].text, QStringLiteral(u"Giá phải là một số, ví dụ 79.000."));
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        // A refused price stays in the field and nothing is written.
        QCOMPARE(price->text(), QStringLiteral("79.000,5"));
        QCOMPARE(scratch->data_bytes(), before);
        // With a currency that has cents the same text is a price.
        child<QLineEdit>(client->root, "currency_entry")->setText(QStringLiteral("eur"));
        QVERIFY(close_boxes_during([this] { add_button(client->root)->click(); }).isEmpty());
        // In EUR the same text reads as 79000.50, and the code typed in lower case is stored
        // upper-cased.
        COMPARE_JSON(file_document(*scratch)["subscriptions"][0],
                     Document::parse(R"({"service": "A", "expiry": "2027-01-01", "note": "", "price": "79000.50",
                                         "currency": "EUR"})"));
        // A price without a cycle adds nothing to the totals, so the line stays hidden.
        QCOMPARE(shown_line(client->root, "totals_line"), QString());
    }

    // The price and the cycle are edited in place; set back to nothing, the
    // record is its three members again, byte for byte.
    void price_and_cycle_edited_in_place()
    {
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-01", "note": "", "extra": [1]}])");
        // The record's exact serialization, including the unknown "extra" member and member order,
        // is kept to compare byte for byte at the end.
        const QByteArray plain_record = QByteArray::fromStdString(file_document(*scratch)["subscriptions"][0].dump());
        auto *price = qobject_cast<QLineEdit *>(edit_cell(0, SubscriptionsModel::Price));
        QVERIFY(price);
        // "abc" cannot be read as a price, so Return raises one warning box and the editor stays
        // open.
        type_text(price, QStringLiteral("abc"));
        const QList<ShownBox> refused = close_boxes_during([&] { QTest::keyClick(price, Qt::Key_Return); });
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0].text, QStringLiteral(u"Giá phải là một số, ví dụ 79.000."));
        root->activateWindow();
        // After the box closes, the same editor gets the focus back, so the user can correct the
        // text in place.
        QTRY_COMPARE(QApplication::focusWidget(), price);
        price->selectAll();
        type_text(price, QStringLiteral("9,99 usd"));
        QTest::keyClick(price, Qt::Key_Return);
        Document doc = file_document(*scratch);
        // "9,99 usd" is split into price "9.99" with a dot and currency "USD", and the log repeats
        // it with a comma.
        COMPARE_JSON(doc["subscriptions"][0]["price"], "9.99");
        COMPARE_JSON(doc["subscriptions"][0]["currency"], "USD");
        QCOMPARE(last_action(doc), QStringLiteral(u"Sửa giá gói số: A - 9,99 USD"));

        auto *cycle = qobject_cast<QComboBox *>(edit_cell(0, SubscriptionsModel::Cycle));
        QVERIFY(cycle);
        // A record with no cycle opens the combo on the no-cycle entry.
        QCOMPARE(cycle->currentText(), QStringLiteral(u"Không định kỳ"));
        cycle->setCurrentIndex(cycle->findText(QStringLiteral(u"Hằng năm, tự động")));
        QTest::keyClick(cycle, Qt::Key_Return);
        doc = file_document(*scratch);
        COMPARE_JSON(doc["subscriptions"][0]["cycle"], "yearly");
        COMPARE_JSON(doc["subscriptions"][0]["auto_renew"], true);
        QCOMPARE(last_action(doc), QStringLiteral(u"Sửa chu kỳ gói số: A - Hằng năm, tự động"));
        QTableView *table = subs_tree(client->root);
        // A yearly price shows per year, and the monthly total is 9,99 / 12 = 0,8325, shown as
        // 0,83.
        QCOMPARE(cell(table, 0, SubscriptionsModel::Price), QStringLiteral(u"9,99 USD/năm"));
        QCOMPARE(shown_line(client->root, "totals_line"), QStringLiteral(u"Mỗi tháng: 0,83 USD · Mỗi năm: 9,99 USD"));

        cycle = qobject_cast<QComboBox *>(edit_cell(0, SubscriptionsModel::Cycle));
        QVERIFY(cycle);
        QCOMPARE(cycle->currentText(), QStringLiteral(u"Hằng năm, tự động"));
        // Index 0 is taken to be the no-cycle entry, which removes cycle and auto_renew from the
        // record.
        cycle->setCurrentIndex(0);
        QTest::keyClick(cycle, Qt::Key_Return);
        price = qobject_cast<QLineEdit *>(edit_cell(0, SubscriptionsModel::Price));
        QVERIFY(price);
        QCOMPARE(price->text(), QStringLiteral("9,99 USD"));
        // An empty price on Return removes the price; the record must then match the original
        // bytes, so currency goes with it.
        price->clear();
        QTest::keyClick(price, Qt::Key_Return);
        doc = file_document(*scratch);
        QCOMPARE(QByteArray::fromStdString(doc["subscriptions"][0].dump()), plain_record);
        QCOMPARE(last_action(doc), QStringLiteral(u"Bỏ giá gói số: A"));
        QCOMPARE(shown_line(client->root, "totals_line"), QString());
    }

    // The totals line follows every refill without a new layout of the tab,
    // yet it shows whole: a longer total gets its room, in a window as
    // narrow as it goes, and a hidden line takes none.
    void the_totals_line_shows_whole()
    {
        // Wider than the form once every currency has a large total.
        std::string records = R"({"service": "A", "expiry": "2027-06-01", "note": "", "price": "79000", "cycle": "monthly"})";
        // Five records of 1234567.89 in five currencies, each weekly, make a long totals line with
        // one sum per currency.
        for (const char *code : {"EUR", "USD", "GBP", "CHF", "SGD"})
            records += QStringLiteral(R"(, {"service": "B", "expiry": "2027-06-01", "note": "", "price": "1234567.89",)"
                                      R"( "currency": "%1", "cycle": "weekly"})")
                           .arg(QLatin1String(code))
                           .toStdString();
        start(R"("subscriptions": [)" + records + "]");
        auto *line = child<QLabel>(client->root, "totals_line");
        QVERIFY(line);
        const auto whole = [&] {
            // The line counts as whole only while visible and at least as large as its size hint
            // in both directions.
            return line->isVisibleTo(root.get()) && line->width() >= line->sizeHint().width()
                && line->height() >= line->sizeHint().height();
        };
        // Asks for a 200-pixel width; the window is expected to stop at its own minimum, where the
        // line must still fit.
        root->resize(200, root->height());
        QTRY_VERIFY(whole());
        // Records the line's wanted width before the edit, to prove the longer total asks for
        // more.
        const int short_width = line->sizeHint().width();
        auto *price = qobject_cast<QLineEdit *>(edit_cell(0, SubscriptionsModel::Price));
        QVERIFY(price);
        price->setText(QStringLiteral("123.456.789.000 ₫"));
        QTest::keyClick(price, Qt::Key_Return);
        // Row 0 is the monthly package, so its new price appears unchanged as the first monthly
        // sum, followed by the sums of other currencies.
        QVERIFY(line->text().startsWith(QStringLiteral(u"Mỗi tháng: 123.456.789.000 ₫ + ")));
        QVERIFY(line->sizeHint().width() > short_width);
        QTRY_VERIFY(whole());
        root->resize(200, root->height());
        QTRY_VERIFY(whole());

        QTableView *table = subs_tree(client->root);
        const int table_height = table->height();
        // Six deletes of row 0 remove every record; each delete must raise no box.
        for (int left = 6; left > 0; --left) {
            table->selectRow(0);
            QVERIFY(close_boxes_during([this] { delete_button(client->root)->click(); }).isEmpty());
        }
        QTRY_VERIFY(!line->isVisibleTo(root.get()));
        // With no totals the line's parent is hidden too, so its row gives its height back to the
        // table.
        QVERIFY(line->parentWidget()->isHidden());
        QTRY_VERIFY(table->height() > table_height);
    }

    // "Thêm 1 chu kỳ" comes first for a package with a cycle and keeps its
    // billing day through a month's end.
    void one_more_cycle_keeps_the_billing_day()
    {
        *scratch->now = QDateTime(QDate(2027, 1, 20), QTime(9, 0));
        // The clock is set to 20 January 2027 before start, so the expiry on 31 January is not
        // overdue at the first renewal.
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-31", "note": "", "cycle": "monthly"}])");
        QCOMPARE(renew_menu_items(true), (QStringList{QStringLiteral(u"Thêm 1 chu kỳ"), QStringLiteral(u"Thêm 1 tháng"),
                                                      QStringLiteral(u"Thêm 3 tháng"), QStringLiteral(u"Thêm 6 tháng"),
                                                      QStringLiteral(u"Thêm 1 năm")}));
        Document doc = file_document(*scratch);
        // Adding a month to 31 January lands on 28 February; billing_day 31 is stored so the next
        // cycle can return to the 31st.
        COMPARE_JSON(doc["subscriptions"][0], Document::parse(R"({"service": "A", "expiry": "2027-02-28", "note": "",
                                                                   "cycle": "monthly", "billing_day": 31})"));
        QCOMPARE(last_action(doc), QStringLiteral(u"Gia hạn gói số: A - hết hạn 2027-02-28"));
        renew_menu_items(true);
        doc = file_document(*scratch);
        // From 28 February with billing day 31 the next expiry is 31 March, and billing_day is
        // dropped once the date is back on that day.
        COMPARE_JSON(doc["subscriptions"][0], Document::parse(R"({"service": "A", "expiry": "2027-03-31", "note": "",
                                                                   "cycle": "monthly"})"));
        // Overdue, it is counted from its expiry until it is today or later.
        new_day(QDate(2027, 6, 2));
        // From 31 March, months are added until the expiry is not before 2 June: 30 April, 31 May,
        // then 30 June.
        renew_menu_items(true);
        COMPARE_JSON(file_document(*scratch)["subscriptions"][0]["expiry"], "2027-06-30");
    }

    void a_package_without_a_cycle_renews_as_before()
    {
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-31", "note": ""}])");
        // Without a cycle the menu lacks "Thêm 1 chu kỳ"; Escape closes it, so nothing is renewed.
        QCOMPARE(renew_menu_items(false), (QStringList{QStringLiteral(u"Thêm 1 tháng"), QStringLiteral(u"Thêm 3 tháng"),
                                                       QStringLiteral(u"Thêm 6 tháng"), QStringLiteral(u"Thêm 1 năm")}));
    }

    // By currency, then by what a month costs; no price last either way.
    void sorting_by_price()
    {
        // The last record's price is a JSON number, not a string, which the table shows as "?".
        start(R"("subscriptions": [
            {"service": "none", "expiry": "2027-01-01", "note": ""},
            {"service": "yearly 120000", "expiry": "2027-01-01", "note": "", "price": "120000", "cycle": "yearly"},
            {"service": "usd", "expiry": "2027-01-01", "note": "", "price": "1", "currency": "USD", "cycle": "monthly"},
            {"service": "monthly 79000", "expiry": "2027-01-01", "note": "", "price": "79000", "cycle": "monthly"},
            {"service": "unreadable", "expiry": "2027-01-01", "note": "", "price": 5}])");
        QTableView *table = subs_tree(client->root);
        const auto services = [table] {
            QStringList names;
            for (int r = 0; r < table->model()->rowCount(); ++r)
                names << cell(table, r, SubscriptionsModel::Service);
            return names;
        };
        table->sortByColumn(SubscriptionsModel::Price, Qt::AscendingOrder);
        // Ascending: USD comes before the default currency, then yearly 120000 (10000 a month)
        // before monthly 79000; no price and unreadable come last.
        QCOMPARE(services(), QString::fromLatin1("usd,yearly 120000,monthly 79000,none,unreadable").split(u','));
        table->sortByColumn(SubscriptionsModel::Price, Qt::DescendingOrder);
        // Descending reverses both the currency order and the monthly cost, yet the two without a
        // price stay at the bottom.
        QCOMPARE(services().mid(0, 3), QString::fromLatin1("monthly 79000,yearly 120000,usd").split(u','));
        // Rows 3 and 4 hold one empty price cell and one "?", so their texts joined give "?" in
        // either order.
        QCOMPARE(cell(table, 3, SubscriptionsModel::Price) + cell(table, 4, SubscriptionsModel::Price), QStringLiteral("?"));
    }

    // A package's lead time changed after the add, from the table's menu:
    // the box offers what the package holds, Return keeps the typed days,
    // Escape or the same days change nothing, and 7 takes the member off.
    void lead_time_changed_from_the_menu_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("offered");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("line");
        const QString unchanged = QStringLiteral("(unchanged)");
        // The expiry is within 30 but not 7 days of the test clock, as the rows' expected lines
        // show, so a lead time of 30 or 365 warns and 7 or 0 does not.
        QTest::newRow("default to 30") << QString() << QStringLiteral("30") << int(Qt::Key_Return) << 7
                                       << QStringLiteral("30") << QStringLiteral(u"Lưu ý: 1 gói sắp hết hạn.");
        // An empty `member` means remind_days is removed, since 7 is the default.
        QTest::newRow("30 back to 7") << QStringLiteral("30") << QStringLiteral("7") << int(Qt::Key_Return) << 30
                                      << QString() << QString();
        QTest::newRow("to 0") << QStringLiteral("30") << QStringLiteral("0") << int(Qt::Key_Return) << 30
                              << QStringLiteral("0") << QString();
        QTest::newRow("the longest, 365") << QString() << QStringLiteral("365") << int(Qt::Key_Return) << 7
                                         << QStringLiteral("365") << QStringLiteral(u"Lưu ý: 1 gói sắp hết hạn.");
        QTest::newRow("the same days") << QStringLiteral("30") << QStringLiteral("30") << int(Qt::Key_Return) << 30
                                       << unchanged << QStringLiteral(u"Lưu ý: 1 gói sắp hết hạn.");
        QTest::newRow("Escape") << QString() << QStringLiteral("30") << int(Qt::Key_Escape) << 7 << unchanged
                                << QString();
        // A held string "x" is offered as 7; typing 7 still rewrites the file, because the
        // unreadable member is removed.
        QTest::newRow("unreadable, saved as 7") << QStringLiteral("\"x\"") << QStringLiteral("7")
                                                << int(Qt::Key_Return) << 7 << QString() << QString();
    }
    void lead_time_changed_from_the_menu()
    {
        QFETCH(QString, held);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, offered);
        QFETCH(QString, member);
        QFETCH(QString, line);
        // An empty `held` leaves the record without remind_days; otherwise its value is pasted
        // into the JSON text, so "\"x\"" becomes a string member.
        const std::string own = held.isEmpty() ? std::string() : ", \"remind_days\": " + held.toStdString();
        start(R"("subscriptions": [{"service": "Tên miền", "expiry": "2027-01-10", "note": "", "extra": [1])" + own +
              R"(}, {"service": "B", "expiry": "2027-06-01", "note": ""}])");
        const QByteArray before = scratch->data_bytes();
        const Document plain = Document::parse(R"({"service": "Tên miền", "expiry": "2027-01-10", "note": "", "extra": [1]})");

        // The int column holds a Qt::Key value, cast back here.
        const LeadTimeAnswer answer = answer_lead_time(typed, Qt::Key(key));
        QVERIFY(answer.closed);
        QVERIFY(answer.enabled);
        QCOMPARE(answer.title, QStringLiteral(u"Nhắc trước"));
        QCOMPARE(answer.field, QStringLiteral(u"Nhắc trước (ngày):"));
        QCOMPARE(answer.offered, offered);
        QCOMPARE(shown_line(client->root, "attention_line"), line.isEmpty() ? QString() : line);
        // For "(unchanged)" rows the file must keep every byte, and no log entry is checked.
        if (member == QStringLiteral("(unchanged)")) {
            QCOMPARE(scratch->data_bytes(), before);
            return;
        }
        const Document doc = file_document(*scratch);
        Document expected = plain;
        // The new member is expected after "extra", where the record held it or where it is
        // appended.
        if (!member.isEmpty())
            expected["remind_days"] = member.toInt();
        // The record keeps its members in their order, its own included.
        QCOMPARE(QByteArray::fromStdString(doc["subscriptions"][0].dump()), QByteArray::fromStdString(expected.dump()));
        // The second record must come through untouched whatever happens to the first.
        COMPARE_JSON(doc["subscriptions"][1], Document::parse(R"({"service": "B", "expiry": "2027-06-01", "note": ""})"));
        QCOMPARE(last_action(doc), QStringLiteral(u"Sửa số ngày nhắc trước gói số: Tên miền - %1 ngày")
                                       .arg(member.isEmpty() ? QStringLiteral("7") : member));
    }

    // With no row chosen the menu's item is greyed.
    void lead_time_needs_a_row()
    {
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-10", "note": ""}])");
        const QByteArray before = scratch->data_bytes();
        // With the selection cleared, the helper is told not to select row 0 either.
        subs_tree(client->root)->clearSelection();
        const LeadTimeAnswer answer = answer_lead_time(QStringLiteral("30"), Qt::Key_Return, false);
        QVERIFY(answer.closed);
        QVERIFY(!answer.enabled);
        // The greyed item leads to Escape, so the box never opens and `offered` stays -1.
        QCOMPARE(answer.offered, -1);
        QCOMPARE(scratch->data_bytes(), before);
    }

    // The facts the model keeps for each record (days left, lead time,
    // status, yearly cost) agree with the records read afresh, through
    // every kind of change of the rows and new days.
    void kept_facts_agree_with_the_records()
    {
        start(R"("subscriptions": [{"service": "A", "expiry": "2026-12-20", "note": ""},
            {"service": "B", "expiry": "2026-11-30", "note": "", "price": "260000", "cycle": "monthly", "auto_renew": true},
            {"service": "C", "expiry": "x", "note": "", "price": "9.99", "currency": "USD", "cycle": "yearly"},
            "not a record"])");
        auto *model = root->findChild<SubscriptionsModel *>();
        QVERIFY(model);
        // Each member gets readable and unreadable values: bad dates, wrong types, an unknown
        // cycle, and lead times out of range or negative.
        const std::vector<std::pair<std::string, std::vector<Document>>> members = {
            {"expiry", {"2026-12-15", "2026-12-22", "2027-01-31", "2025-02-28", "2026-13-01", 7}},
            {"price", {"79000", "10.5", "1", "abc", 5}},
            {"currency", {"USD", "EUR", "usd", "VND"}},
            {"cycle", {"weekly", "monthly", "quarterly", "half_yearly", "yearly", "daily"}},
            {"auto_renew", {true, false, "yes"}},
            {"remind_days", {0, 3, 30, 365, 400, -1, "x"}},
            {"billing_day", {31, 30, 0}},
        };
        // A fixed seed makes each of the 400 steps the same on every run, so a failing step number
        // can be replayed.
        QRandomGenerator random(20261215);
        auto any_record = [&] {
            Document record{{"service", "R"}, {"expiry", "2026-12-18"}, {"note", ""}};
            for (const auto &[key, values] : members)
                if (random.bounded(2))
                    record[key] = values[random.bounded(int(values.size()))];
            return record;
        };
        QDate today = model->today();
        for (int step = 0; step < 400; ++step) {
            const int rows = model->rowCount();
            // With no rows the row is 0, which insert_record accepts as a position, while the
            // other cases skip through `rows > 0` or `object`.
            const int row = rows > 0 ? random.bounded(rows) : 0;
            // The "not a record" string row is no object, so member edits and removals skip it.
            const bool object = rows > 0 && model->record(row)->is_object();
            // Cases 0 to 4 change members or rows; the default, value 5, moves the day.
            switch (random.bounded(6)) {
            case 0:
                if (object) {
                    const auto &[key, values] = members[random.bounded(int(members.size()))];
                    model->set_member(row, key, values[random.bounded(int(values.size()))]);
                }
                break;
            case 1:
                if (object)
                    model->remove_member(row, members[random.bounded(int(members.size()))].first);
                break;
            case 2:
                model->append_record(any_record());
                break;
            case 3:
                model->insert_record(row, any_record());
                break;
            case 4:
                if (rows > 0)
                    model->remove_record(row);
                break;
            default:
                // The shift ranges from -40 to 39 days, so the kept facts are refreshed both
                // forwards and backwards in time.
                today = today.addDays(random.bounded(-40, 40));
                model->refresh(today);
            }
            const RecordTexts *records = model->records();
            const AttentionCounts kept = model->attention_counts();
            // The kept counts are compared with a full recount over the same records and day.
            const AttentionCounts read = count_attention(today, records);
            const QString at = QStringLiteral("step %1").arg(step);
            QVERIFY2(kept.overdue == read.overdue && kept.today == read.today && kept.soon == read.soon
                         && kept.every_lead_default == read.every_lead_default,
                     qPrintable(at));
            // The totals line kept by the model must equal one built from the records now.
            QVERIFY2(model->totals_line() == totals_line(records), qPrintable(at));
            // Each row's days-left text must match subscription_status for the record at the same
            // position, so this check relies on the model being unsorted.
            for (int shown = 0; shown < model->rowCount(); ++shown)
                QVERIFY2(model->index(shown, SubscriptionsModel::DaysLeft).data().toString()
                             == subscription_status(today, (*records)[std::size_t(shown)]),
                         qPrintable(at));
        }
    }

    // Each package warns at its own lead time; with every one at 7 the
    // line reads as it always has.
    void lead_times_data()
    {
        QTest::addColumn<QString>("records");
        QTest::addColumn<QString>("line");
        // On 15 December 2026 the 20th is 5 days away and counts, while the 23rd is 8 days away
        // and does not, so one package warns with the 7-day wording.
        QTest::newRow("every lead time 7") << R"([{"expiry": "2026-12-20"}, {"expiry": "2026-12-23"}])"
                                           << QStringLiteral(u"Lưu ý: 1 gói sẽ hết hạn trong 7 ngày tới.");
        // 10 January 2027 is 26 days away, within its 30, so two packages warn and the wording
        // drops the day count.
        QTest::newRow("one of 30") << R"([{"expiry": "2026-12-20"}, {"expiry": "2027-01-10", "remind_days": 30}])"
                                   << QStringLiteral(u"Lưu ý: 2 gói sắp hết hạn.");
        // 10 June is far past 30 days and is not counted, yet its own lead time of 30 still
        // switches the wording for the one that is.
        QTest::newRow("a lead time of another package changes the words")
            << R"([{"expiry": "2026-12-20"}, {"expiry": "2027-06-10", "remind_days": 30}])"
            << QStringLiteral(u"Lưu ý: 1 gói sắp hết hạn.");
        // With lead time 0, the 16th, one day away, does not warn; the expected empty line means
        // no line at all.
        QTest::newRow("0: not the day before") << R"([{"expiry": "2026-12-16", "remind_days": 0}])" << QString();
        QTest::newRow("0: on the day") << R"([{"expiry": "2026-12-15", "remind_days": 0}])"
                                       << QStringLiteral(u"Lưu ý: 1 gói hết hạn hôm nay.");
        QTest::newRow("0: after") << R"([{"expiry": "2026-12-01", "remind_days": 0}])"
                                  << QStringLiteral(u"Lưu ý: 1 gói đã quá hạn.");
        // The 19th is four days away, one past a lead time of 3.
        QTest::newRow("3: not on the fourth day") << R"([{"expiry": "2026-12-19", "remind_days": 3}])" << QString();
        // The string "x" counts as 7, so the 22nd, exactly 7 days away, warns with the 7-day
        // wording.
        QTest::newRow("an unreadable lead time is 7") << R"([{"expiry": "2026-12-22", "remind_days": "x"}])"
                                                      << QStringLiteral(u"Lưu ý: 1 gói sẽ hết hạn trong 7 ngày tới.");
        // Expiry 17 November with monthly auto-renew counts to 17 December, 2 days away, within a
        // lead time of 2.
        QTest::newRow("renewing counts to the next renewal")
            << R"([{"expiry": "2026-11-17", "cycle": "monthly", "auto_renew": true, "remind_days": 2}])"
            << QStringLiteral(u"Lưu ý: 1 gói sắp hết hạn.");
    }

    void lead_times()
    {
        QFETCH(QString, records);
        QFETCH(QString, line);
        const Document list = Document::parse(records.toStdString());
        const QDate today(2026, 12, 15);
        // attention_line is built from count_attention for the fixed day, with no window involved.
        QCOMPARE(attention_line(count_attention(today, &list)), line);
        // The notification counts the same packages.
        const QList<AttentionItem> items = needing_attention(today, &list);
        const AttentionCounts counts = count_attention(today, &list);
        // Every package in the three counts must appear once among the notification items.
        QCOMPARE(items.size(), counts.overdue + counts.today + counts.soon);
    }
};

// The moc include after it builds the Q_OBJECT metadata that the test main needs to find the
// slots.
OSKAVIN_TEST_MAIN(BillingTabTest)
#include "test_billing_tab.moc"
