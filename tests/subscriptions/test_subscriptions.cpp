/*
 * Drives the subscriptions tab through its real widgets and checks what reaches the table, the
 * data file in the scratch folder and its log. Before every test function, init resets the window.
 * Most slots then call start or build, act through the form, the buttons, keys, menus or cell
 * editors, and read back both the view's model and the file as saved. Any box an action raises is
 * closed and returned by close_boxes_during, so a slot can compare its title, text and icon. A few
 * slots call subscription_status, renewed_expiry and the sorted proxy and its source model
 * directly. The scratch clock stands at 2026-12-15 10:15:00, as the expected statuses and logged
 * times show.
 */
#include "app/oskavin_client.h"
#include "store/written_form.h"
#include "subscriptions/day_watch.h"
#include "subscriptions/renewal.h"
#include "subscriptions/subscriptions_header.h"
#include "subscriptions/sorted_subscriptions.h"
#include "subscriptions/subscriptions_model.h"
#include "subscriptions/subscription_status.h"
#include "subscriptions/subscriptions_model.h"
#include "support/client_window.h"
#include "support/compare_json.h"
#include "support/test_main.h"
#include "text/text.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>

#include <numeric>

using namespace oskavin;
using namespace oskavin::test;

namespace {

// The name, expiry, status and note of a row; the price and the cycle have
// tests of their own.
QStringList row_cells(QTableView *table, int row)
{
    // Columns run from 0 through SubscriptionsModel::Note inclusive, so the four cells come in the
    // table's own order. A cell whose data is not set reads as an empty string, which the
    // odd-record tests rely on.
    QStringList cells;
    for (int c = 0; c <= SubscriptionsModel::Note; ++c)
        cells << table->model()->index(row, c).data().toString();
    return cells;
}

// Reads the file as the scratch folder holds it now, not the client's copy in memory, so a test
// can tell a change that was saved from one the window only shows. When read_client_data gives
// nothing, an empty Document comes back, and the comparisons that follow then fail.
Document file_document(const Scratch &scratch)
{
    // data_bytes is read again on every call, so a call made after an action sees that action's
    // save.
    const auto doc = read_client_data(scratch.data_bytes().toStdString());
    return doc ? *doc : Document();
}

// Texts written as UTF-8 literals.
QStringList texts(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

// Reads one column from top to bottom in the view's order, so under a sort it gives the order
// shown, not the file's.
QStringList column_texts(QTableView *table, int column)
{
    QStringList texts;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        texts << table->model()->index(r, column).data().toString();
    return texts;
}

// Gives each record's service in file order. A record without the member gets an empty string
// through the default passed to value.
QStringList services_of(const Document &records)
{
    QStringList services;
    for (const Document &record : records)
        services << QString::fromStdString(record.value("service", std::string()));
    return services;
}

QString last_action(const Document &doc)
{
    // Gives an empty QString when the log array is empty. Otherwise it gives the action of the
    // last entry, the newest one, since the client appends each entry.
    return doc["logs"].empty() ? QString() : QString::fromStdString(doc["logs"].back()["action"].get<std::string>());
}

// Opens a menu with `open` (a popup or a menu run in place), reads its items
// and chooses `choice` with the keyboard; an empty choice closes it with
// Escape. Returns the items' texts, or nothing when no menu came up.
QStringList choose_in_menu(const std::function<void()> &open, const QString &choice)
{
    QStringList items;
    bool done = false;
    // The poll must be running before `open` is called. A menu run in place blocks in its own
    // event loop until it closes, and only timer events fired inside that loop can read and answer
    // it.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // `done` limits the handler to one pass, because the timer keeps firing while the menu
        // closes. A tick that finds no menu yet, or a menu not yet visible, returns and waits for
        // a later tick.
        if (done || !menu || !menu->isVisible())
            return;
        done = true;
        QAction *chosen = nullptr;
        // Every visible item that is not a separator is collected before any choice is made, so
        // the caller sees what was offered even when its choice is missing or disabled.
        for (QAction *action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            items << action->text();
            if (action->text() == choice && action->isEnabled())
                chosen = action;
        }
        // A missing or disabled choice closes the menu with Escape, and the items read are still
        // returned for the caller to check.
        if (!chosen) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        // Down from the top until the choice is active, as a user would.
        while (menu->activeAction() != chosen) {
            // If Down leaves the same action active, the loop stops instead of spinning, and
            // Return then triggers whatever is active.
            QAction *before = menu->activeAction();
            QTest::keyClick(menu, Qt::Key_Down);
            if (menu->activeAction() == before)
                break;
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll.start();
    open();
    // A popup is still up when `open` returns; a menu run in place is done.
    if (!QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 2000))
        items.clear();
    // Queued slot calls arrive as MetaCall events. Sending them now runs the work the chosen
    // action queued, so the caller reads the table and the file after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return items;
}

} // namespace

// Test slots for the subscriptions tab. ClientWindow supplies client, root, scratch, start, build
// and the box helpers. The private members here are helpers that act as a user would: they type,
// click, open menus and open cell editors.
class SubscriptionsTest : public QObject, ClientWindow {
    Q_OBJECT

    QList<ShownBox> type_and_add(const QString &service, const QString &expiry, const QString &note = {})
    {
        // The fields are cleared first because a refused add leaves the typed text in place, and
        // type_text would add to it.
        service_entry(client->root)->clear();
        expiry_entry(client->root)->clear();
        note_entry(client->root)->clear();
        type_text(service_entry(client->root), service);
        type_text(expiry_entry(client->root), expiry);
        type_text(note_entry(client->root), note);
        // The click runs inside close_boxes_during, so a modal box it raises is closed and
        // recorded instead of blocking. An empty list means the add went through without a box.
        return close_boxes_during(
            [this] { QTest::mouseClick(find_button(root.get(), QStringLiteral(u"Thêm gói")), Qt::LeftButton); });
    }

    QList<ShownBox> press_delete()
    {
        // Like the add: the boxes a delete raises, such as the one asking for a selection, come
        // back closed and listed.
        return close_boxes_during(
            [this] { QTest::mouseClick(find_button(root.get(), QStringLiteral(u"Xóa mục chọn")), Qt::LeftButton); });
    }

    void select_rows(std::initializer_list<int> rows)
    {
        // The selection is cleared first, so only the rows given end up selected.
        QTableView *table = subs_tree(client->root);
        table->clearSelection();
        for (int row : rows) {
            const QRect cell = table->visualRect(table->model()->index(row, 0));
            // A Control-click adds a row without dropping earlier ones. Rows are clicked in the
            // order given, so {3, 1} picks the lower row first and shows that a delete takes the
            // topmost row, not the last one clicked.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        }
    }

    void click_heading(int column)
    {
        QHeaderView *header = subs_tree(client->root)->horizontalHeader();
        // Ten pixels into the section keeps the click off the resize handles at its edges, where a
        // click would not sort.
        const QPoint at(header->sectionViewportPosition(column) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    QPoint cell_centre(int row, int column) const
    {
        QTableView *table = subs_tree(client->root);
        // The centre of a cell in viewport coordinates, where mouse events to the viewport are
        // aimed.
        return table->visualRect(table->model()->index(row, column)).center();
    }

    // Chooses `choice` in the menu of "Gia hạn"; returns the boxes shown and
    // sets `items` to the menu's items.
    QList<ShownBox> renew(const QString &choice, QStringList *items = nullptr)
    {
        // shown_items is filled inside the lambda that close_boxes_during runs, so the menu's
        // items reach the caller even when a box followed the choice.
        QStringList shown_items;
        QList<ShownBox> boxes = close_boxes_during([&] {
            shown_items = choose_in_menu(
                [this] { QTest::mouseClick(find_button(root.get(), QStringLiteral(u"Gia hạn")), Qt::LeftButton); },
                choice);
        });
        if (items)
            *items = shown_items;
        return boxes;
    }

    // The table with the keyboard's focus, its window active again after a box.
    [[nodiscard]] bool focus_table() const
    {
        // The window is activated first because it may not be active after a box closes, and keys
        // would then reach nothing. The wait gives up after two seconds, and [[nodiscard]] makes
        // every caller check the result.
        root->activateWindow();
        subs_tree(client->root)->setFocus();
        return QTest::qWaitFor([this] { return QApplication::focusWidget() == subs_tree(client->root); }, 2000);
    }

    // The Menu key on the table, as the window system hands it on.
    void press_menu_key() const
    {
        QTableView *table = subs_tree(client->root);
        // A Keyboard-reason event carries a position four pixels into the viewport, given both
        // locally and globally. It is sent to the table itself, as the window system delivers the
        // Menu key, rather than simulating a key press.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4), table->viewport()->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(table, &event);
    }

    QLineEdit *open_editor() const
    {
        // Only the widget that holds focus is looked at. The result is null when that widget is
        // not a line edit.
        return qobject_cast<QLineEdit *>(QApplication::focusWidget());
    }

    // The cell's editor, opened with F2 or a double-click.
    QLineEdit *start_editing(int row, int column, bool by_key)
    {
        QTableView *table = subs_tree(client->root);
        // Without focus on the table, F2 or the double-click could reach another widget, so no
        // editor is looked for.
        if (!focus_table())
            return nullptr;
        if (by_key) {
            // F2 edits the current index, so the cell is made current first.
            table->setCurrentIndex(table->model()->index(row, column));
            QTest::keyClick(table, Qt::Key_F2);
        } else {
            // A double-click comes after the press and release of its first click.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell_centre(row, column));
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell_centre(row, column));
        }
        QLineEdit *editor = open_editor();
        // The focused line edit counts only when its parent is the table's viewport, so a form
        // field that kept focus is not taken for a cell editor. A cell that opens no editor gives
        // nullptr.
        return editor && editor->parentWidget() == table->viewport() ? editor : nullptr;
    }

    bool editor_is_open() const
    {
        // A visible line edit under the viewport counts whether or not it has focus, since a box
        // can hold focus while the editor stays open.
        for (auto *editor : subs_tree(client->root)->viewport()->findChildren<QLineEdit *>())
            if (editor->isVisible())
                return true;
        return false;
    }

private Q_SLOTS:
    // QTest calls init before each test function, and once for each of its data rows, so every row
    // starts from fresh().
    void init() { fresh(); }
    // cleanup runs after each test function or row, even when a comparison failed, so take_down
    // always follows fresh.
    void cleanup() { take_down(); }

    // Each row is a record's JSON text and the status it must show on the fixed day 2026-12-15
    // that status_text passes. 2028-12-15 is 365 plus 366 days away, across 29 February 2028,
    // which makes 731. 2016-12-15 lies ten years back, with the leap days of 2020 and 2024, which
    // makes 3652.
    void status_text_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("status");
        QTest::newRow("today") << R"({"expiry": "2026-12-15"})" << QStringLiteral(u"Hết hạn hôm nay");
        QTest::newRow("yesterday") << R"({"expiry": "2026-12-14"})" << QStringLiteral(u"Quá hạn 1 ngày");
        QTest::newRow("tomorrow") << R"({"expiry": "2026-12-16"})" << QStringLiteral(u"1 ngày");
        QTest::newRow("across a leap year") << R"({"expiry": "2028-12-15"})" << QStringLiteral(u"731 ngày");
        QTest::newRow("long overdue") << R"({"expiry": "2016-12-15"})" << QStringLiteral(u"Quá hạn 3652 ngày");
        // The short form 2027-1-5 reads as 5 January: 16 days to the end of December plus 5 makes
        // 21.
        QTest::newRow("short form") << R"({"expiry": "2027-1-5"})" << QStringLiteral(u"21 ngày");
        // A space where the day's first digit would be still reads as day 5, ten days before the
        // 15th. A space before the year, in the untrimmed row, makes the whole text unreadable.
        QTest::newRow("blank day") << R"({"expiry": "2026-12- 5"})" << QStringLiteral(u"Quá hạn 10 ngày");
        // An impossible day, a missing member, a number in place of text and a record that is not
        // an object all show the same status.
        QTest::newRow("not a date") << R"({"expiry": "2026-02-30"})" << QStringLiteral(u"Sai ngày");
        QTest::newRow("untrimmed") << R"({"expiry": " 2026-12-15"})" << QStringLiteral(u"Sai ngày");
        QTest::newRow("no expiry") << R"({"service": "A"})" << QStringLiteral(u"Sai ngày");
        QTest::newRow("number") << R"({"expiry": 20261215})" << QStringLiteral(u"Sai ngày");
        QTest::newRow("not an object") << R"(["2026-12-15"])" << QStringLiteral(u"Sai ngày");
    }

    void status_text()
    {
        QFETCH(QString, record);
        QFETCH(QString, status);
        // The row's text goes through Document::parse, so arrays and objects reach
        // subscription_status as they would from the file.
        QCOMPARE(subscription_status(QDate(2026, 12, 15), Document::parse(record.toStdString())), status);
    }

    void add_through_the_form_saves_logs_and_lists()
    {
        // start with no argument gives an empty list. The checks below show that the form's tab is
        // first and current.
        start();
        QTableView *table = subs_tree(client->root);
        QCOMPARE(table->model()->rowCount(), 0);
        QCOMPARE(tabs(client->root)->currentIndex(), 0);
        QCOMPARE(tabs(client->root)->tabText(0), QStringLiteral(u"Quản lý gói số"));

        // Ordinary spaces, an ideographic space (U+3000) and a tab around the values are all
        // trimmed. The status 5 ngày counts from 15 to 20 December.
        QVERIFY(type_and_add(QStringLiteral(u"  Netflix Gia đình \u3000"), QStringLiteral(u" 2026-12-20\t"),
                             QStringLiteral(u" Chia sẻ 4 người ")).isEmpty());
        QCOMPARE(row_cells(table, 0), (QStringList{QStringLiteral(u"Netflix Gia đình"), QStringLiteral("2026-12-20"),
                                                    QStringLiteral(u"5 ngày"), QStringLiteral(u"Chia sẻ 4 người")}));
        // After an add succeeds, the form empties its three fields, so the next entry starts
        // blank.
        QVERIFY(service_entry(client->root)->text().isEmpty());
        QVERIFY(expiry_entry(client->root)->text().isEmpty());
        QVERIFY(note_entry(client->root)->text().isEmpty());

        // Stored as typed (trimmed, not reformatted); an empty note is kept empty.
        QVERIFY(type_and_add(QStringLiteral("Spotify"), QStringLiteral("2026-8-5")).isEmpty());
        // 2026-8-5 is overdue: 26 days left in August, then 30, 31, 30 and 15 days, which makes
        // 132. The empty note shows as an empty cell.
        QCOMPARE(row_cells(table, 1), (QStringList{QStringLiteral("Spotify"), QStringLiteral("2026-8-5"), QStringLiteral(u"Quá hạn 132 ngày"), QString()}));

        const Document doc = file_document(*scratch);
        COMPARE_JSON(doc["subscriptions"], Document::parse(R"([
            {"service": "Netflix Gia đình", "expiry": "2026-12-20", "note": "Chia sẻ 4 người"},
            {"service": "Spotify", "expiry": "2026-8-5", "note": ""}])"));
        // Each add writes one log entry, stamped with the scratch clock's time.
        QCOMPARE(doc["logs"].size(), std::size_t(2));
        COMPARE_JSON(doc["logs"][0], Document::parse(
            R"({"time": "2026-12-15 10:15:00", "action": "Thêm gói số: Netflix Gia đình - hết hạn 2026-12-20"})"));
        COMPARE_JSON(doc["logs"][1]["action"], "Thêm gói số: Spotify - hết hạn 2026-8-5");
        // After every save, the file and the client's data in memory must agree.
        COMPARE_JSON(doc, client->data());
        // The Vietnamese letters are written as they are.
        QVERIFY(scratch->data_bytes().contains(QStringLiteral(u"Gia đình").toUtf8()));
    }

    // Each row gives a name, a date and the title of the box it must raise. The blank names use a
    // no-break space and an em space, so a name made only of Unicode spaces counts as missing, not
    // just one of ASCII spaces.
    void refused_input_changes_nothing_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<QString>("title");
        const QString missing = QStringLiteral(u"Thiếu thông tin");
        const QString format = QStringLiteral(u"Sai định dạng");
        QTest::newRow("no name") << "" << "2026-08-15" << missing;
        QTest::newRow("blank name") << QStringLiteral(u" \u00a0\u2003") << "2026-08-15" << missing;
        QTest::newRow("no date") << "A" << "" << missing;
        QTest::newRow("blank date") << "A" << QStringLiteral(u"\u3000") << missing;
        // The format rows keep a name present, so the date alone is refused: an impossible day,
        // month 13, the day first, and trailing text.
        QTest::newRow("30 February") << "A" << "2026-02-30" << format;
        QTest::newRow("month 13") << "A" << "2026-13-01" << format;
        QTest::newRow("day first") << "A" << "15/08/2026" << format;
        QTest::newRow("trailing letter") << "A" << "2026-08-15x" << format;
    }

    void refused_input_changes_nothing()
    {
        QFETCH(QString, service);
        QFETCH(QString, expiry);
        QFETCH(QString, title);
        start();
        const QByteArray before = scratch->data_bytes();
        // A note is typed too, so the test can show that a refusal leaves it in its field.
        const QList<ShownBox> boxes = type_and_add(service, expiry, QStringLiteral("note"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, title);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        // The box text follows from the title: the missing-field text for a missing name or date,
        // the format text otherwise.
        QCOMPARE(boxes[0].text, title == QStringLiteral(u"Thiếu thông tin")
                                    ? QStringLiteral(u"Vui lòng nhập tên gói và ngày hết hạn.")
                                    : QStringLiteral(u"Ngày hết hạn phải có dạng YYYY-MM-DD, ví dụ 2026-08-15."));
        QCOMPARE(service_entry(client->root)->text(), service);
        QCOMPARE(expiry_entry(client->root)->text(), expiry);
        QCOMPARE(note_entry(client->root)->text(), QStringLiteral("note"));
        QCOMPARE(subs_tree(client->root)->model()->rowCount(), 0);
        // The file's bytes are unchanged, no row was added and no log entry was written, so a
        // refusal saves nothing.
        QCOMPARE(scratch->data_bytes(), before);
        QVERIFY(client->data()["logs"].empty());
    }

    void delete_removes_the_topmost_selected_record()
    {
        // Four records, so a delete with two rows selected shows which of them goes.
        start(R"("subscriptions": [
            {"service": "A", "expiry": "2027-01-01", "note": ""},
            {"service": "B", "expiry": "2027-01-02", "note": ""},
            {"service": "C", "expiry": "2027-01-03", "note": ""},
            {"service": "D", "expiry": "2027-01-04", "note": ""}])");
        QTableView *table = subs_tree(client->root);
        QCOMPARE(table->model()->rowCount(), 4);

        // With nothing selected, a Warning box asks for a selection and nothing is removed.
        const QList<ShownBox> none = press_delete();
        QCOMPARE(none.size(), 1);
        QCOMPARE(none[0].title, QStringLiteral(u"Chưa chọn"));
        QCOMPARE(none[0].text, QStringLiteral(u"Vui lòng chọn một mục để xóa."));
        QCOMPARE(none[0].icon, QMessageBox::Warning);

        // Rows 2 and 4 (counting from 1), chosen bottom one first.
        select_rows({3, 1});
        QCOMPARE(table->selectionModel()->selectedRows().size(), 2);
        // Of rows 1 and 3 (B and D), only the topmost, B, is removed. C moves up to row 1, and the
        // log names B.
        QVERIFY(press_delete().isEmpty());
        QCOMPARE(table->model()->rowCount(), 3);
        QCOMPARE(row_cells(table, 1).first(), QStringLiteral("C"));
        const Document doc = file_document(*scratch);
        QCOMPARE(doc["subscriptions"].size(), std::size_t(3));
        COMPARE_JSON(doc["subscriptions"][1]["service"], "C");
        COMPARE_JSON(doc["logs"].back()["action"], "Xóa gói số: B");
        // The table was refilled, so nothing is selected any more.
        QVERIFY(table->selectionModel()->selectedRows().isEmpty());
        // A second press now finds the empty selection and raises the same box as at first.
        QCOMPARE(press_delete().size(), 1);
    }

    void deleting_a_duplicate_removes_its_own_record()
    {
        start();
        // Two records that match in name and date and differ only in their note.
        QVERIFY(type_and_add(QStringLiteral("Same"), QStringLiteral("2027-01-01"), QStringLiteral("first")).isEmpty());
        QVERIFY(type_and_add(QStringLiteral("Same"), QStringLiteral("2027-01-01"), QStringLiteral("second")).isEmpty());
        select_rows({1});
        // Deleting row 1 must remove the second record and keep "first", so a delete goes by the
        // row's position, not by matching content.
        QVERIFY(press_delete().isEmpty());
        const Document doc = file_document(*scratch);
        QCOMPARE(doc["subscriptions"].size(), std::size_t(1));
        COMPARE_JSON(doc["subscriptions"][0]["note"], "first");
    }

    void odd_records_are_listed_and_do_not_stop_the_rest()
    {
        // The records have missing members, members of other JSON types, a bare number and an
        // extra member. The top-level theme is not shown anywhere and must survive a save.
        start(R"("subscriptions": [
            {"note": "no name, no date"},
            {"service": 42, "expiry": ["2027-01-01"], "note": null},
            7,
            {"service": "OK", "expiry": "2026-12-16", "note": "x", "extra": true}], "theme": "tối")");
        QTableView *table = subs_tree(client->root);
        QCOMPARE(table->model()->rowCount(), 4);
        // Missing members show as empty cells, and the missing date shows the Sai ngày status.
        QCOMPARE(row_cells(table, 0), (QStringList{QString(), QString(), QStringLiteral(u"Sai ngày"), QStringLiteral("no name, no date")}));
        // Members that are not strings show as their JSON text: 42, the array with its brackets
        // and quotes, and the word null.
        QCOMPARE(row_cells(table, 1), (QStringList{QStringLiteral("42"), QStringLiteral("[\"2027-01-01\"]"), QStringLiteral(u"Sai ngày"), QStringLiteral("null")}));
        // The bare 7 is not an object, so every cell except the status is empty.
        QCOMPARE(row_cells(table, 2), (QStringList{QString(), QString(), QStringLiteral(u"Sai ngày"), QString()}));
        QCOMPARE(row_cells(table, 3), (QStringList{QStringLiteral("OK"), QStringLiteral("2026-12-16"), QStringLiteral(u"1 ngày"), QStringLiteral("x")}));

        select_rows({1});
        QVERIFY(press_delete().isEmpty());
        const Document doc = file_document(*scratch);
        // The log names the service as the table shows it, so the number 42 appears as text.
        COMPARE_JSON(doc["logs"].back()["action"], "Xóa gói số: 42");
        COMPARE_JSON(doc["theme"], "tối");
        QCOMPARE(doc["subscriptions"].size(), std::size_t(3));
    }

    void a_list_that_is_not_a_list_gives_way_to_the_first_add()
    {
        // Here subscriptions is an object, not a list, so the table shows no rows.
        start(R"("subscriptions": {"service": "not a list"})");
        const QByteArray original = scratch->data_bytes();
        QCOMPARE(subs_tree(client->root)->model()->rowCount(), 0);
        QVERIFY(type_and_add(QStringLiteral("A"), QStringLiteral("2027-01-01")).isEmpty());
        QCOMPARE(row_cells(subs_tree(client->root), 0).first(), QStringLiteral("A"));
        QVERIFY(file_document(*scratch)["subscriptions"].size() == 1);
        // Before the first save puts a list in its place, the file as it was is kept in a copy
        // beside it, whose name ends in unreadable- and a suffix. Exactly one such copy exists,
        // and it holds the original bytes.
        const QStringList kept = QDir(scratch->dir.path()).entryList({QStringLiteral("oskavin_client_data.json.unreadable-*")});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(file_bytes(scratch->dir.filePath(kept.first())), original);
    }

    // A hand-edited list of the wrong type gives way to the first record
    // added, and the log written before stays whole through every save.
    void a_list_of_the_wrong_type_keeps_the_log_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::newRow("object") << QByteArray(R"({"service": "Netflix"})");
        QTest::newRow("string") << QByteArray(R"("Netflix")");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("number") << QByteArray("4");
    }

    void a_list_of_the_wrong_type_keeps_the_log()
    {
        QFETCH(QByteArray, records);
        // The file is built by hand: acceptance members, a subscriptions member of the row's type,
        // and four log entries timed on the first four days of January.
        Document doc = Document::object();
        doc["eula_accepted"] = true;
        doc["eula_accepted_at"] = "2026-01-01 08:00:00";
        doc["subscriptions"] = Document::parse(records.toStdString());
        doc["logs"] = Document::array();
        for (int i = 1; i <= 4; ++i)
            doc["logs"].push_back(Document{{"time", "2026-01-0" + std::to_string(i) + " 08:00:00"},
                                           {"action", "Thêm gói số: Gói " + std::to_string(i) + " - hết hạn 2026-08-15"}});
        // write_client_data writes the starting bytes, so they are exactly what the client itself
        // would write, and later checks can compare byte for byte.
        const QByteArray original = QByteArray::fromStdString(write_client_data(doc));
        QVERIFY(write_file(scratch->data_path(), original));
        // build and show are used instead of start, so the prepared file is the one the client
        // reads.
        build(client_options(*scratch));
        root->show();

        // expected starts as the same document with an empty list in place of the wrong member.
        // Each add then appends its record and its log entry.
        Document expected = doc;
        expected["subscriptions"] = Document::array();
        for (const char *service : {"A", "B"}) {
            QVERIFY(type_and_add(QString::fromLatin1(service), QStringLiteral("2026-08-15")).isEmpty());
            expected["subscriptions"].push_back(Document{{"service", service}, {"expiry", "2026-08-15"}, {"note", ""}});
            expected["logs"].push_back(Document{{"time", "2026-12-15 10:15:00"},
                                                {"action", std::string("Thêm gói số: ") + service + " - hết hạn 2026-08-15"}});
            // The bytes are compared after each add, so the four old entries and the acceptance
            // members stay, and each save adds only its own record and entry.
            QCOMPARE(scratch->data_bytes(), QByteArray::fromStdString(write_client_data(expected)));
        }
        // After two saves there is one kept copy, holding the prepared file, so the copy is made
        // once and not at every save.
        const QStringList kept = QDir(scratch->dir.path()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(file_bytes(scratch->dir.filePath(kept.first())), original);
    }

    // While saves fail the table still stands row for row for the document, so
    // a delete removes the record whose row was chosen; the failure is told
    // once, and the next save that works writes every change.
    void the_table_follows_the_document_when_saves_fail()
    {
        // The folder can be moved away and back. While it is gone saves fail, and the file left in
        // it stays untouched.
        const MovableDataFolder folder;
        // The client starts from one record, A, with acceptance given.
        const ClientOptions options = client_options(folder, *scratch,
            R"({"eula_accepted": true, "subscriptions": [{"service": "A", "expiry": "2027-01-01", "note": ""}]})");
        build(options);
        root->show();
        // before is read while the folder is in place, so the test can later show that the failed
        // saves left the file as it was.
        const QByteArray before = file_bytes(folder.data_path());

        QVERIFY(folder.move_away());
        // The failing save raises exactly one box, titled Không lưu được, and the new row still
        // appears.
        const QList<ShownBox> told = type_and_add(QStringLiteral("B"), QStringLiteral("2027-02-02"), QStringLiteral("kept"));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].title, QStringLiteral(u"Không lưu được"));
        QTableView *table = subs_tree(client->root);
        QCOMPARE(table->model()->rowCount(), 2);
        QCOMPARE(row_cells(table, 1).first(), QStringLiteral("B"));
        // The add goes on as if saved, so nothing asks for a second press.
        QVERIFY(service_entry(client->root)->text().isEmpty());

        // Deleting row 0 removes A, even though B never reached the file, because the table's rows
        // match the document in memory. This time no second failure box is shown.
        select_rows({0});
        QVERIFY(press_delete().isEmpty());
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(row_cells(table, 0).first(), QStringLiteral("B"));
        QCOMPARE(client->data()["subscriptions"].size(), std::size_t(1));

        QVERIFY(folder.bring_back());
        // Nothing reached the file while the folder was away, so it still holds A alone.
        QCOMPARE(file_bytes(folder.data_path()), before);
        // The next save that works writes the whole document in memory: B and C, with three log
        // entries for the add of B, the delete of A and the add of C.
        QVERIFY(type_and_add(QStringLiteral("C"), QStringLiteral("2027-03-03")).isEmpty());
        const auto doc = read_client_data(file_bytes(folder.data_path()).toStdString());
        QVERIFY(doc);
        COMPARE_JSON(*doc, client->data());
        QCOMPARE((*doc)["logs"].size(), std::size_t(3));
        COMPARE_JSON((*doc)["subscriptions"][0]["service"], "B");
    }

    // Each row gives today, the expiry, the months to add and the date expected. An invalid QDate
    // means the renewal is refused.
    void renewed_expiry_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("expiry");
        QTest::addColumn<int>("months");
        QTest::addColumn<QDate>("renewed");
        const QDate today(2026, 12, 15);
        QTest::newRow("future, plain day") << today << QDate(2027, 3, 10) << 1 << QDate(2027, 4, 10);
        // Month ends are clamped: 31 January plus one month gives 28 February in 2026 and 29
        // February in the leap year 2028.
        QTest::newRow("31 January + 1 month") << QDate(2026, 1, 5) << QDate(2026, 1, 31) << 1 << QDate(2026, 2, 28);
        QTest::newRow("31 January of a leap year") << QDate(2028, 1, 5) << QDate(2028, 1, 31) << 1 << QDate(2028, 2, 29);
        // 29 February 2024 plus 12 months clamps to 28 February 2025, but plus 48 months it lands
        // on 29 February 2028. The months are added in one step from the original day, not year by
        // year.
        QTest::newRow("29 February + 1 year") << QDate(2024, 2, 1) << QDate(2024, 2, 29) << 12 << QDate(2025, 2, 28);
        QTest::newRow("29 February + 4 years of months") << QDate(2024, 2, 1) << QDate(2024, 2, 29) << 48 << QDate(2028, 2, 29);
        QTest::newRow("31 August + 6 months") << QDate(2026, 8, 1) << QDate(2026, 8, 31) << 6 << QDate(2027, 2, 28);
        QTest::newRow("30 November + 3 months") << QDate(2026, 11, 1) << QDate(2026, 11, 30) << 3 << QDate(2027, 2, 28);
        QTest::newRow("31 May + 1 month") << QDate(2026, 5, 1) << QDate(2026, 5, 31) << 1 << QDate(2026, 6, 30);
        QTest::newRow("across the year") << today << QDate(2026, 12, 31) << 1 << QDate(2027, 1, 31);
        // An expiry that falls today adds its months to the expiry. An overdue one adds them to
        // today, so 30 November plus one month, seen on 15 December, gives 15 January.
        QTest::newRow("expires today: from the expiry") << today << today << 3 << QDate(2027, 3, 15);
        QTest::newRow("overdue: from today") << today << QDate(2026, 11, 30) << 1 << QDate(2027, 1, 15);
        // 2020-02-29 is long past, so twelve months count from today and reach 2027-12-15.
        QTest::newRow("long overdue: from today") << today << QDate(2020, 2, 29) << 12 << QDate(2027, 12, 15);
        // Overdue on a month end: one month from 31 January clamps to 28 February.
        QTest::newRow("overdue, today a month end") << QDate(2027, 1, 31) << QDate(2026, 12, 1) << 1 << QDate(2027, 2, 28);
        // 9999-11-30 plus one month stays within year 9999. 9999-12-15 plus one month would pass
        // it, so the result is an invalid date.
        QTest::newRow("last year a date can have") << today << QDate(9999, 11, 30) << 1 << QDate(9999, 12, 30);
        QTest::newRow("past the four-digit years") << today << QDate(9999, 12, 15) << 1 << QDate();
    }

    void renewed_expiry()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, expiry);
        QFETCH(int, months);
        QFETCH(QDate, renewed);
        QCOMPARE(oskavin::renewed_expiry(today, expiry, months), renewed);
        // For valid results, date_text followed by parse_date must give back the same date, so
        // whatever renewal writes can be read again.
        if (renewed.isValid())
            QCOMPARE(parse_date(date_text(renewed)), renewed);
    }

    // Each row gives the expiry as written, the menu item to choose and the text expected back.
    // Results are written zero-padded, so 2027-1-5 plus three months becomes 2027-04-05.
    void renew_through_the_menu_data()
    {
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("written");
        QTest::newRow("1 month, future") << "2027-01-31" << QStringLiteral(u"Thêm 1 tháng") << "2027-02-28";
        QTest::newRow("3 months, short form") << "2027-1-5" << QStringLiteral(u"Thêm 3 tháng") << "2027-04-05";
        // 2026-8-5 is overdue, so the six months count from 2026-12-15 and reach 2027-06-15.
        QTest::newRow("6 months, overdue") << "2026-8-5" << QStringLiteral(u"Thêm 6 tháng") << "2027-06-15";
        QTest::newRow("1 year, today") << "2026-12-15" << QStringLiteral(u"Thêm 1 năm") << "2027-12-15";
        // The blank-day form reads as 5 December, which is overdue, so one month from today gives
        // 2027-01-15.
        QTest::newRow("blank day") << "2026-12- 5" << QStringLiteral(u"Thêm 1 tháng") << "2027-01-15";
    }

    // The record keeps its place, its other members and their order; only
    // the expiry changes, then the log and the table follow.
    void renew_through_the_menu()
    {
        QFETCH(QString, expiry);
        QFETCH(QString, choice);
        QFETCH(QString, written);
        // Record B has an extra member placed before its expiry, a Vietnamese name and a
        // Vietnamese note, to show these survive. Its expiry text is spliced in from the row.
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-01", "note": ""},
            {"service": "Gói B", "extra": [1], "expiry": ")" + expiry.toStdString() + R"(", "note": "ghi chú"},
            {"service": "C", "expiry": "2027-01-03", "note": ""}])");
        select_rows({1});
        QStringList items;
        QVERIFY(renew(choice, &items).isEmpty());
        // The menu offers these four items, in this order.
        QCOMPARE(items, (texts({"Thêm 1 tháng", "Thêm 3 tháng",
                                     "Thêm 6 tháng", "Thêm 1 năm"})));
        const Document doc = file_document(*scratch);
        // The expected record is B as written, with only the expiry replaced by the text the row
        // expects.
        Document expected = Document::parse(R"({"service": "Gói B", "extra": [1], "expiry": "", "note": "ghi chú"})");
        expected["expiry"] = written.toStdString();
        COMPARE_JSON(doc["subscriptions"][1], expected);
        // The records keep their file order, with B still in the middle.
        QCOMPARE(services_of(doc["subscriptions"]), (texts({"A", "Gói B", "C"})));
        // The log line carries the new expiry as written.
        QCOMPARE(last_action(doc), QStringLiteral(u"Gia hạn gói số: Gói B - hết hạn %1").arg(written));
        // The table's expiry cell shows the same text.
        QCOMPARE(row_cells(subs_tree(client->root), 1)[1], written);
        COMPARE_JSON(doc, client->data());
    }

    // Each row gives the single record, whether it is selected, and the box expected.
    void renew_refusals_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QString bad_date = QStringLiteral(u"Gói này không có ngày hết hạn hợp lệ. Hãy sửa ngày hết hạn trước khi gia hạn.");
        QTest::newRow("nothing selected") << R"({"service": "A", "expiry": "2027-01-01"})" << false
                                          << QStringLiteral(u"Chưa chọn") << QStringLiteral(u"Vui lòng chọn một mục để gia hạn.");
        QTest::newRow("not a date") << R"({"service": "A", "expiry": "2026-02-30"})" << true << QStringLiteral(u"Sai ngày") << bad_date;
        QTest::newRow("no expiry") << R"({"service": "A"})" << true << QStringLiteral(u"Sai ngày") << bad_date;
        QTest::newRow("not an object") << R"("A")" << true << QStringLiteral(u"Sai ngày") << bad_date;
        // 9999-12-31 plus one month would pass year 9999. Renewal refuses it with its own text
        // under the Sai ngày title.
        QTest::newRow("past year 9999") << R"({"service": "A", "expiry": "9999-12-31"})" << true << QStringLiteral(u"Sai ngày")
                                        << QStringLiteral(u"Ngày hết hạn mới sẽ vượt quá năm 9999, nên gói này không được gia hạn.");
    }

    void renew_refusals()
    {
        QFETCH(QString, record);
        QFETCH(bool, select);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // The list holds the row's record alone. With it selected, the menu opens, and its first
        // item is chosen in every row.
        start("\"subscriptions\": [" + record.toStdString() + "]");
        const QByteArray before = scratch->data_bytes();
        if (select)
            select_rows({0});
        QStringList items;
        const QList<ShownBox> boxes = renew(QStringLiteral(u"Thêm 1 tháng"), &items);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, title);
        QCOMPARE(boxes[0].text, message);
        // The icon tells the cases apart: Warning when nothing is selected, Critical for a
        // selected record that cannot be renewed.
        QCOMPARE(boxes[0].icon, select ? QMessageBox::Critical : QMessageBox::Warning);
        // Every refusal leaves the file's bytes as they were.
        QCOMPARE(scratch->data_bytes(), before);
    }

    void the_renew_button_sits_beside_delete()
    {
        start();
        auto *renew_button = find_button(root.get(), QStringLiteral(u"Gia hạn"));
        auto *delete_button = find_button(root.get(), QStringLiteral(u"Xóa mục chọn"));
        QVERIFY(renew_button && delete_button);
        // The two buttons share width and vertical centre, and Gia hạn lies to the right of the
        // delete button.
        QCOMPARE(renew_button->width(), delete_button->width());
        QCOMPARE(renew_button->geometry().center().y(), delete_button->geometry().center().y());
        QVERIFY(renew_button->x() > delete_button->geometry().right());
        // Centred in the expiry field's column.
        QVERIFY(qAbs(renew_button->geometry().center().x() - expiry_entry(client->root)->geometry().center().x()) <= 1);
        // Assistive technology reads the button's own text as its name.
        QCOMPARE(QAccessible::queryAccessibleInterface(renew_button)->text(QAccessible::Name), QStringLiteral(u"Gia hạn"));
    }

    void renew_from_the_keyboard()
    {
        // One record. The keyboard alone selects it and presses Gia hạn.
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-31", "note": ""}])");
        QTableView *table = subs_tree(client->root);
        QVERIFY(focus_table());
        QTest::keyClick(table, Qt::Key_Down);
        // If Down only moved the current index without selecting, Space selects it, so one row is
        // selected either way.
        if (table->selectionModel()->selectedRows().isEmpty())
            QTest::keyClick(table, Qt::Key_Space);
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        // In the tab order Gia hạn comes just before the table, so one Backtab reaches it.
        QTest::keyClick(table, Qt::Key_Backtab);
        auto *renew_button = find_button(root.get(), QStringLiteral(u"Gia hạn"));
        QCOMPARE(QApplication::focusWidget(), renew_button);
        QTest::keyClick(renew_button, Qt::Key_Space);
        // Space on the focused button opens the menu as a popup, named Gia hạn for assistive
        // technology.
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QCOMPARE(menu->accessibleName(), QStringLiteral(u"Gia hạn"));
        // One Down and then Return take the second item: 2027-01-31 plus three months clamps to
        // 2027-04-30. The menu therefore opened with its first item already active.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        COMPARE_JSON(file_document(*scratch)["subscriptions"][0]["expiry"], "2027-04-30");
    }

    void edit_in_place_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("by_key");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("logged");
        // The name is trimmed of ordinary and ideographic spaces, and a rename logs the old and
        // new names with an arrow between them.
        QTest::newRow("name, F2, Return") << 0 << true << false << QStringLiteral(u"  Gói mới\u3000") << QStringLiteral(u"Gói mới")
                                          << QStringLiteral(u"Đổi tên gói số: B → Gói mới");
        // The expiry is stored as typed after trimming. It is not rewritten zero-padded.
        QTest::newRow("expiry as typed, double-click") << 1 << false << false << " 2027-3-4 " << "2027-3-4"
                                                       << QStringLiteral(u"Sửa gói số: B - hết hạn 2027-3-4");
        QTest::newRow("note, leaving the cell") << 3 << false << true << " mới " << QStringLiteral(u"mới")
                                                << QStringLiteral(u"Sửa ghi chú gói số: B");
        // A note of spaces only is stored empty. Unlike the name and the date, an empty note is
        // allowed.
        QTest::newRow("note emptied") << 3 << true << false << "  " << ""
                                      << QStringLiteral(u"Sửa ghi chú gói số: B");
    }

    void edit_in_place()
    {
        QFETCH(int, column);
        QFETCH(bool, by_key);
        QFETCH(bool, leave);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, logged);
        // Row 1, B, carries an extra member that the edit must keep. Row 0 must stay as it is.
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-01", "note": "a"},
            {"service": "B", "expiry": "2027-01-02", "note": "b", "extra": true}])");
        QLineEdit *editor = start_editing(1, column, by_key);
        QVERIFY(editor);
        // The cell editor must carry an accessible name of its own.
        QVERIFY(!editor->accessibleName().isEmpty());
        // selectAll makes the typed text replace the cell's text instead of joining it.
        editor->selectAll();
        type_text(editor, typed);
        if (leave)
            QTest::keyClick(editor, Qt::Key_Tab);
        else
            QTest::keyClick(editor, Qt::Key_Return);
        // QTRY waits, because the editor closes through the event loop after the commit.
        QTRY_VERIFY(!editor_is_open());
        const Document doc = file_document(*scratch);
        const char *key = column == 0 ? "service" : column == 1 ? "expiry" : "note";
        Document expected = Document::parse(R"({"service": "B", "expiry": "2027-01-02", "note": "b", "extra": true})");
        expected[key] = stored.toStdString();
        COMPARE_JSON(doc["subscriptions"][1], expected);
        COMPARE_JSON(doc["subscriptions"][0]["service"], "A");
        // One edit writes exactly one log line.
        QCOMPARE(doc["logs"].size(), std::size_t(1));
        QCOMPARE(last_action(doc), logged);
        // The table shows the text as stored, trimmed.
        QCOMPARE(row_cells(subs_tree(client->root), 1)[column], stored);
    }

    void refused_edit_stays_open_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<QString>("title");
        const QString missing = QStringLiteral(u"Thiếu thông tin");
        const QString format = QStringLiteral(u"Sai định dạng");
        QTest::newRow("blank name") << 0 << QStringLiteral(u" \u00a0") << false << missing;
        QTest::newRow("blank name, leaving") << 0 << "" << true << missing;
        QTest::newRow("no expiry") << 1 << "" << false << missing;
        QTest::newRow("30 February") << 1 << "2026-02-30" << false << format;
        QTest::newRow("day first, leaving") << 1 << "15/08/2026" << true << format;
    }

    void refused_edit_stays_open()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(bool, leave);
        QFETCH(QString, title);
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-01", "note": "a"}])");
        const QByteArray before = scratch->data_bytes();
        // The editor is opened with F2 on the only record.
        QLineEdit *editor = start_editing(0, column, true);
        QVERIFY(editor);
        editor->selectAll();
        // Backspace after selectAll empties the editor, so a row with empty text commits an empty
        // field.
        QTest::keyClick(editor, Qt::Key_Backspace);
        type_text(editor, typed);
        // The commit happens inside close_boxes_during, because a refusal raises a modal box.
        const QList<ShownBox> boxes = close_boxes_during([&] {
            if (leave)
                QTest::keyClick(editor, Qt::Key_Tab);
            else
                QTest::keyClick(editor, Qt::Key_Return);
        });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, title);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        // After the box, the editor stays open on the refused text, so the user can correct it.
        QVERIFY(editor_is_open());
        QCOMPARE(editor->text(), typed);
        // Closing the box can leave the window inactive. Activating it lets focus go back to the
        // editor.
        root->activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(scratch->data_bytes(), before);
        // Escape then leaves everything as it was.
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!editor_is_open());
        QCOMPARE(scratch->data_bytes(), before);
        // Status 17 ngày is 1 January 2027 counted from 15 December.
        QCOMPARE(row_cells(subs_tree(client->root), 0),
                 (texts({"A", "2027-01-01", "17 ngày", "a"})));
    }

    // Midnight while a cell is being edited changes the statuses only: the
    // editor stays open on what was typed, and Return then keeps it.
    void an_edit_goes_on_across_midnight()
    {
        *scratch->now = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 50));
        // The clock starts ten seconds before midnight, so the later move to 00:00:01 on 16
        // December crosses into a new day.
        start(R"("subscriptions": [{"service": "A", "expiry": "2026-12-16", "note": "a"}])");
        QLineEdit *editor = start_editing(0, 3, true);
        QVERIFY(editor);
        editor->selectAll();
        type_text(editor, u"ghi chú mới"_qs);
        *scratch->now = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 1));
        // check makes the DayWatch compare the clock now instead of waiting for it, so the
        // statuses refresh at once and the expiry of 16 December becomes today.
        root->findChild<DayWatch *>()->check();
        QCOMPARE(subs_tree(client->root)->model()->index(0, 2).data().toString(), u"Hết hạn hôm nay"_qs);
        QVERIFY(editor_is_open());
        // Focus is still on the same editor, so the refresh neither closed nor reopened it.
        QCOMPARE(open_editor(), editor);
        QCOMPARE(editor->text(), u"ghi chú mới"_qs);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!editor_is_open());
        // The note typed before midnight reaches the file.
        COMPARE_JSON(file_document(*scratch)["subscriptions"][0]["note"], "ghi chú mới");
    }

    // An editor left as it opened changes nothing, whatever the record held:
    // no box, nothing written, nothing logged, and the editor closes.
    void an_untouched_editor_commits_nothing_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("leave");
        // Each row gives the record to edit, the column, and whether the editor is left with Tab
        // instead of Return.
        QTest::newRow("no expiry, leaving") << R"({"service": "A"})" << 1 << true;
        QTest::newRow("no expiry, Return") << R"({"service": "A"})" << 1 << false;
        QTest::newRow("no name, leaving") << R"({"expiry": "2027-01-01"})" << 0 << true;
        QTest::newRow("unreadable expiry, leaving") << R"({"service": "A", "expiry": "bad"})" << 1 << true;
        // A name with spaces around it would be trimmed if it were committed. An untouched editor
        // must not write it back trimmed.
        QTest::newRow("name with spaces, Return") << R"({"service": " A ", "expiry": "2027-01-01"})" << 0 << false;
    }

    void an_untouched_editor_commits_nothing()
    {
        QFETCH(QString, record);
        QFETCH(int, column);
        QFETCH(bool, leave);
        // The odd record comes first, followed by a normal record B.
        start(QStringLiteral(R"("subscriptions": [%1, {"service": "B", "expiry": "2027-01-02"}])").arg(record).toStdString());
        const QByteArray before = scratch->data_bytes();
        QLineEdit *editor = start_editing(0, column, true);
        QVERIFY(editor);
        const QList<ShownBox> boxes = close_boxes_during([&] {
            QTest::keyClick(editor, leave ? Qt::Key_Tab : Qt::Key_Return);
        });
        // No box appears, even where the same value typed in would be refused.
        QVERIFY(boxes.isEmpty());
        QTRY_VERIFY(!editor_is_open());
        // The file's bytes are unchanged, so nothing was written or logged.
        QCOMPARE(scratch->data_bytes(), before);
    }

    void what_an_edit_leaves_alone()
    {
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-01", "note": "a"}])");
        const QByteArray before = scratch->data_bytes();
        // An unchanged commit, and an edit cancelled with Escape.
        QLineEdit *editor = start_editing(0, 0, false);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("A"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!editor_is_open());
        editor = start_editing(0, 3, true);
        QVERIFY(editor);
        // Text typed into the note editor is thrown away by Escape.
        type_text(editor, QStringLiteral("changed"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!editor_is_open());
        // The status cell opens no editor, by key or by mouse.
        QVERIFY(!start_editing(0, 2, true));
        QVERIFY(!start_editing(0, 2, false));
        QVERIFY(!editor_is_open());
        // Nothing the edits did changed the file.
        QCOMPARE(scratch->data_bytes(), before);
    }

    // The program ending with an editor open on a cell: the window closed
    // (as the tray's "Thoát" closes it too) or a signal. A text the add's
    // rules take is kept and logged; a refused one keeps the window open
    // with its box at a close, and is dropped with a trace line at a signal,
    // where nobody can correct it.
    void an_open_edit_at_the_end_data()
    {
        // Each row gives the text typed into the name editor, whether the end comes by a signal,
        // and the box title expected for a refusal, empty when the text is taken.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("by_signal");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("kept as the window closes") << QStringLiteral(u"Gói mới") << false << QString();
        QTest::newRow("kept at a signal") << QStringLiteral(u"Gói mới") << true << QString();
        // A lone space trims to nothing, which the name's rules refuse as missing.
        QTest::newRow("refused as the window closes") << QStringLiteral(u" ") << false << QStringLiteral(u"Thiếu thông tin");
        QTest::newRow("refused at a signal") << QStringLiteral(u" ") << true << QStringLiteral(u"Thiếu thông tin");
    }

    void an_open_edit_at_the_end()
    {
        QFETCH(QString, typed);
        QFETCH(bool, by_signal);
        QFETCH(QString, refusal);
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-01", "note": "a"}])");
        const QByteArray before = scratch->data_bytes();
        QLineEdit *editor = start_editing(0, 0, true);
        QVERIFY(editor);
        editor->selectAll();
        type_text(editor, typed);
        // The handler must be a plain function pointer, so the lambda cannot capture. The list is
        // therefore static and is cleared, so lines from an earlier row do not count.
        static QStringList traced;
        traced.clear();
        // The filter rules turn on the client's logging category so the trace line is emitted. The
        // handler keeps only messages from that category.
        QLoggingCategory::setFilterRules(QStringLiteral("oskavin=true"));
        const QtMessageHandler before_handler = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &message) {
                if (qstrcmp(context.category, "oskavin") == 0)
                    traced << message;
            });
        // Both endings run inside close_boxes_during, so a box raised while closing is closed and
        // recorded.
        const QList<ShownBox> boxes = close_boxes_during([&] {
            if (by_signal)
                client->end_for_signal();
            else
                root->close();
        });
        // The previous handler comes back and the category is turned off again before any
        // comparison could return early.
        qInstallMessageHandler(before_handler);
        QLoggingCategory::setFilterRules(QStringLiteral("oskavin=false"));

        // Only a refused text at a window close keeps the window open. At a signal there is nobody
        // to correct it.
        const bool stays_open = !refusal.isEmpty() && !by_signal;
        QCOMPARE(root->isVisible(), stays_open);
        if (refusal.isEmpty()) {
            QVERIFY(boxes.isEmpty());
            const Document doc = file_document(*scratch);
            // The accepted rename reaches the file and the log.
            QCOMPARE(services_of(doc["subscriptions"]), QStringList{typed});
            QCOMPARE(last_action(doc), QStringLiteral(u"Đổi tên gói số: A → Gói mới"));
            return;
        }
        // A refused text writes nothing, whichever way the program ends.
        QCOMPARE(scratch->data_bytes(), before);
        if (by_signal) {
            QVERIFY(boxes.isEmpty());
            // At a signal the refused edit is dropped without a box and leaves exactly one trace
            // line.
            QCOMPARE(traced.filter(QStringLiteral("an edit still open was dropped")).size(), 1);
            return;
        }
        // At a close there is one box with the refusal's title, and the editor stays open with its
        // text.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, refusal);
        QVERIFY(editor_is_open());
        QCOMPARE(editor->text(), typed);
        // Corrected, the next close keeps it and the window goes.
        editor->setText(QStringLiteral(u"Gói mới"));
        // The second close commits the corrected name and goes through without a box.
        QVERIFY(close_boxes_during([this] { root->close(); }).isEmpty());
        QVERIFY(!root->isVisible());
        QCOMPARE(services_of(file_document(*scratch)["subscriptions"]), QStringList{QStringLiteral(u"Gói mới")});
    }

    // An editor left open on a refused text, and its row then deleted: the
    // editor goes with the row, and nothing is said of it.
    void an_editor_on_a_deleted_row_goes_without_a_box()
    {
        // Two records, so deleting A leaves B.
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-01", "note": ""},
                                   {"service": "B", "expiry": "2027-01-02", "note": ""}])");
        QLineEdit *editor = start_editing(0, 1, true);
        QVERIFY(editor);
        editor->selectAll();
        // 30 February is not a date, so a commit of this text would be refused.
        type_text(editor, QStringLiteral("2027-02-30"));
        // Row 0 is clicked to select it while the editor, holding the refused text, stays open.
        select_rows({0});
        QVERIFY(editor_is_open());
        // The delete raises no box about the pending edit. QVERIFY2 prints the first box's title
        // if one came.
        const QList<ShownBox> boxes = press_delete();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).title));
        QTRY_VERIFY(!editor_is_open());
        QCOMPARE(services_of(file_document(*scratch)["subscriptions"]), QStringList{QStringLiteral("B")});
        QCOMPARE(last_action(file_document(*scratch)), QStringLiteral(u"Xóa gói số: A"));
    }

    // Assistive technology presses a button directly, past the window
    // system's hold on a window behind a modal box: such presses do nothing
    // while one of the program's boxes is up, and no second box comes.
    void presses_behind_a_box_do_nothing_data()
    {
        // The four buttons whose press could start something: add, delete, renew and Bắt đầu.
        QTest::addColumn<QString>("button");
        QTest::newRow("Thêm gói") << QStringLiteral(u"Thêm gói");
        QTest::newRow("Xóa mục chọn") << QStringLiteral(u"Xóa mục chọn");
        QTest::newRow("Gia hạn") << QStringLiteral(u"Gia hạn");
        QTest::newRow("Bắt đầu") << QStringLiteral(u"Bắt đầu");
    }

    void presses_behind_a_box_do_nothing()
    {
        QFETCH(QString, button);
        // One selected record, so a delete or a renewal behind the box would have something to act
        // on.
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-01", "note": ""}])");
        select_rows({0});
        const QByteArray before = scratch->data_bytes();
        QPushButton *behind = find_button(root.get(), button);
        QVERIFY(behind);
        // The press goes through the accessibility action interface, which reaches the button
        // without a mouse event for the modal box to block.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(behind);
        QVERIFY(accessible && accessible->actionInterface());
        // The box of an add with nothing typed; behind it, the press, and a
        // wait long enough for the click it animates.
        bool pressed = false;
        QDeadlineTimer closing;
        int boxes_at_once = 0;
        // watch_boxes calls back while a box is shown. The first call presses the button behind it
        // and starts a 400 ms deadline. Later calls close the box only after the deadline passes,
        // so the press has time to take effect.
        const auto poll = watch_boxes(boxes_at_once, [&](QMessageBox *box) {
            if (!pressed) {
                pressed = true;
                accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                closing.setRemainingTime(400);
            } else if (closing.hasExpired()) {
                box->buttons().first()->click();
            }
        });
        // An empty name makes the add raise its missing-field box, and the press happens behind
        // that box.
        service_entry(client->root)->clear();
        QTest::mouseClick(find_button(root.get(), QStringLiteral(u"Thêm gói")), Qt::LeftButton);
        // Queued calls are flushed, so anything the press queued runs now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QVERIFY(pressed);
        // What the press would have started after the box had it run late.
        QTest::qWait(200);
        poll->stop();
        // There was never more than one box at a time, so the press raised no second box.
        QCOMPARE(boxes_at_once, 1);
        // No renewal menu is up, no timer was started, nothing was written and the one row is
        // still there, so the press behind the box did nothing.
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!timer_running(client->root));
        QCOMPARE(scratch->data_bytes(), before);
        QCOMPARE(subs_tree(client->root)->model()->rowCount(), 1);
    }

    // The table repaints only where what it shows may have changed: after
    // each change, in view or out of it, the screen holds what a fresh paint
    // of the table shows.
    void the_table_on_screen_is_what_it_shows()
    {
        // Forty records, S0 to S39, with notes n0 to n39. The day cycles from 1 to 28,
        // zero-padded, so S29 expires on 2027-01-02.
        std::string records;
        for (int i = 0; i < 40; ++i)
            records += QStringLiteral(R"(%1{"service": "S%2", "expiry": "2027-01-%3", "note": "n%2"})")
                           .arg(i ? QStringLiteral(", ") : QString())
                           .arg(i)
                           .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                           .toStdString();
        start(R"("subscriptions": [)" + records + "]");
        QTableView *table = subs_tree(client->root);
        QWidget *view = table->viewport();
        // Grabs the viewport's area as the screen shows it and compares it with a fresh render of
        // the viewport. A region left stale after a change makes the two differ.
        const auto on_screen_is_fresh = [&] {
            const QPoint at = view->mapTo(root.get(), QPoint(0, 0));
            const QImage screen = view->screen()
                                      ->grabWindow(root->winId(), at.x(), at.y(), view->width(), view->height())
                                      .toImage();
            const QImage fresh = view->grab().toImage();
            return !fresh.isNull() && screen.convertToFormat(fresh.format()) == fresh;
        };
        // Selects one row and deletes it. The test fails if a box appears.
        const auto remove_row = [&](int row) {
            table->selectRow(row);
            QVERIFY(press_delete().isEmpty());
        };
        QTRY_VERIFY(on_screen_is_fresh());
        // The last visible row is below 30, so row 35 and the end of the list are out of view.
        QVERIFY(table->rowAt(view->height() - 1) < 30);
        // Out of view: the end of the list.
        QVERIFY(type_and_add(QStringLiteral("Z"), QStringLiteral("2027-02-01")).isEmpty());
        QTRY_VERIFY(on_screen_is_fresh());
        // Z made 41 rows, and row 35, S35, is out of view.
        remove_row(35);
        QTRY_VERIFY(on_screen_is_fresh());
        // In view: the rows below move up, and come back with an undo.
        remove_row(2);
        QTRY_VERIFY(on_screen_is_fresh());
        QVERIFY(focus_table());
        // Ctrl+Z brings S2 back to row 2, and the rows below move down again.
        QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(table->model()->index(2, 0).data().toString(), QStringLiteral("S2"));
        QTRY_VERIFY(on_screen_is_fresh());
        // A sort moves the rows; an add lands among them.
        table->sortByColumn(SubscriptionsModel::Service, Qt::DescendingOrder);
        QTRY_VERIFY(on_screen_is_fresh());
        // Under the descending name sort, S99 lands among the other rows instead of at the end.
        QVERIFY(type_and_add(QStringLiteral("S99"), QStringLiteral("2027-02-01")).isEmpty());
        QTRY_VERIFY(on_screen_is_fresh());
        // Scrolled down, a row above the view goes.
        table->scrollToBottom();
        QTRY_VERIFY(on_screen_is_fresh());
        // Scrolled to the bottom, row 0 is above the view, and removing it shifts everything
        // shown.
        remove_row(0);
        QTRY_VERIFY(on_screen_is_fresh());
        // A taller window shows more rows; one goes below them.
        table->sortByColumn(-1, Qt::AscendingOrder);
        table->scrollToTop();
        // Making the window three rows taller shows more rows. The last row, removed next, is
        // still below them.
        root->resize(root->width(), root->height() + 3 * table->rowHeight(0));
        QTRY_VERIFY(on_screen_is_fresh());
        remove_row(table->model()->rowCount() - 1);
        QTRY_VERIFY(on_screen_is_fresh());
    }

    void undo_puts_deleted_records_back()
    {
        // B has a note and a nested extra member, which an undo must restore intact.
        start(R"("subscriptions": [
            {"service": "A", "expiry": "2027-01-01", "note": ""},
            {"service": "B", "expiry": "2027-01-02", "note": "b", "extra": {"k": 1}},
            {"service": "C", "expiry": "2027-01-03", "note": ""},
            {"service": "D", "expiry": "2027-01-04", "note": ""}])");
        // The list as first read, for comparison once both deletes are undone.
        const Document original = file_document(*scratch)["subscriptions"];
        QTableView *table = subs_tree(client->root);
        // Nothing to undo: nothing happens.
        const QByteArray untouched = scratch->data_bytes();
        QVERIFY(focus_table());
        // Ctrl+Z with nothing deleted writes nothing.
        QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(scratch->data_bytes(), untouched);

        // Row 1 (B) goes first. Row 2 is then D, since B is gone, leaving A and C.
        select_rows({1});
        QVERIFY(press_delete().isEmpty());
        select_rows({2});
        QVERIFY(press_delete().isEmpty());
        QCOMPARE(column_texts(table, 0), (texts({"A", "C"})));

        QVERIFY(focus_table());
        // Undo restores the most recent delete first, so D comes back, at the end where it was.
        QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(column_texts(table, 0), (texts({"A", "C", "D"})));
        QCOMPARE(last_action(file_document(*scratch)), QStringLiteral(u"Khôi phục gói số: D"));
        // The second through the table's menu.
        const QStringList items = choose_in_menu(
            [this] { press_menu_key(); }, QStringLiteral(u"Hoàn tác xóa"));
        // Hoàn tác xóa is the menu's first item. Choosing it restores B to index 1.
        QCOMPARE(items.value(0), QStringLiteral(u"Hoàn tác xóa"));
        const Document doc = file_document(*scratch);
        // The whole list, extra member included, matches the original.
        COMPARE_JSON(doc["subscriptions"], original);
        QCOMPARE(last_action(doc), QStringLiteral(u"Khôi phục gói số: B"));
        // Two deletes and two restores make four log entries.
        QCOMPARE(doc["logs"].size(), std::size_t(4));
        const QByteArray after = scratch->data_bytes();
        // With both deletes undone, a third Ctrl+Z writes nothing.
        QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(scratch->data_bytes(), after);
    }

    void sort_by_a_heading_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("shown");
        // The records, in the file's order: Ôm, Đà Nẵng, Ong, Bad, Em.
        const QStringList file = texts({"Ôm", "Đà Nẵng", "Ong", "Bad", "Em"});
        // Names sort by Vietnamese letters: Đ falls between B and E, and Ong precedes Ôm, so Ô
        // sorts as a letter after O.
        QTest::newRow("name up") << 0 << 1
            << texts({"Bad", "Đà Nẵng", "Em", "Ong", "Ôm"});
        QTest::newRow("name down") << 0 << 2
            << texts({"Ôm", "Ong", "Em", "Đà Nẵng", "Bad"});
        // A third click turns sorting off, and the file's order returns.
        QTest::newRow("name, third click") << 0 << 3 << file;
        // By date: Em (2026-12-01), Ong (2026-12-15), Ôm (2027-1-5), Đà Nẵng (2027-02-01). Bad has
        // month 13, cannot be read, and stays last in both directions.
        QTest::newRow("expiry up") << 1 << 1 << texts({"Em", "Ong", "Ôm", "Đà Nẵng", "Bad"});
        QTest::newRow("expiry down") << 1 << 2 << texts({"Đà Nẵng", "Ôm", "Ong", "Em", "Bad"});
        // Days left follows the expiry order, since both come from the same date.
        QTest::newRow("days left up") << 2 << 1 << texts({"Em", "Ong", "Ôm", "Đà Nẵng", "Bad"});
        QTest::newRow("days left down") << 2 << 2 << texts({"Đà Nẵng", "Ôm", "Ong", "Em", "Bad"});
        QTest::newRow("days left, third click") << 2 << 3 << file;
        // The notes a, b, e, ơ, ư show ơ sorting after e and before ư.
        QTest::newRow("note up") << 3 << 1 << texts({"Bad", "Em", "Đà Nẵng", "Ong", "Ôm"});
    }

    // Each row of the sorted view shows, and maps back to, its own record;
    // sorting writes nothing.
    void sort_by_a_heading()
    {
        QFETCH(int, column);
        QFETCH(int, clicks);
        QFETCH(QStringList, shown);
        start(R"("subscriptions": [
            {"service": "Ôm", "expiry": "2027-1-5", "note": "ư"},
            {"service": "Đà Nẵng", "expiry": "2027-02-01", "note": "e"},
            {"service": "Ong", "expiry": "2026-12-15", "note": "ơ"},
            {"service": "Bad", "expiry": "2026-13-01", "note": "a"},
            {"service": "Em", "expiry": "2026-12-01", "note": "b"}])");
        const QByteArray before = scratch->data_bytes();
        for (int i = 0; i < clicks; ++i)
            click_heading(column);
        QTableView *table = subs_tree(client->root);
        QCOMPARE(column_texts(table, 0), shown);
        // The records as the client holds them, in file order.
        const Document records = client->data()["subscriptions"];
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QString service = row_cells(table, row)[0];
            // The names are unique here, so each row's record can be found by name. Its expiry and
            // note must be what the row shows.
            const auto it = std::find_if(records.begin(), records.end(),
                [&service](const Document &r) { return QString::fromStdString(r["service"].get<std::string>()) == service; });
            QVERIFY(it != records.end());
            QCOMPARE(row_cells(table, row)[1], QString::fromStdString((*it)["expiry"].get<std::string>()));
            QCOMPARE(row_cells(table, row)[3], QString::fromStdString((*it)["note"].get<std::string>()));
        }
        // Sorting changes only the view. The file's bytes stay as they were.
        QCOMPARE(scratch->data_bytes(), before);
    }

    // Under a sort every action takes the record its row shows, and the
    // file keeps its order.
    void actions_under_a_sort_take_the_row_shown()
    {
        start(R"("subscriptions": [
            {"service": "D", "expiry": "2027-01-04", "note": ""},
            {"service": "C", "expiry": "2027-01-03", "note": ""},
            {"service": "B", "expiry": "2027-01-02", "note": ""},
            {"service": "A", "expiry": "2027-01-01", "note": ""}])");
        QTableView *table = subs_tree(client->root);
        // One click on the name heading sorts the file's D, C, B, A ascending.
        click_heading(0);
        QCOMPARE(column_texts(table, 0), (texts({"A", "B", "C", "D"})));
        // Rows 2 and 4: one press removes B, the record of row 2.
        select_rows({3, 1});
        // View rows 3 and 1 are selected. The topmost, view row 1, is B, and B is the record
        // removed.
        QVERIFY(press_delete().isEmpty());
        QCOMPARE(column_texts(table, 0), (texts({"A", "C", "D"})));
        // The file keeps D, C, A in its own order.
        QCOMPARE(services_of(file_document(*scratch)["subscriptions"]), (texts({"D", "C", "A"})));
        QCOMPARE(last_action(file_document(*scratch)), QStringLiteral(u"Xóa gói số: B"));
        QVERIFY(table->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(press_delete().size(), 1);

        // Undo puts B back at its place in the file; the view stays sorted.
        QVERIFY(focus_table());
        QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
        // B returns to file index 2 while the view still shows A to D.
        QCOMPARE(services_of(file_document(*scratch)["subscriptions"]), (texts({"D", "C", "B", "A"})));
        QCOMPARE(column_texts(table, 0), (texts({"A", "B", "C", "D"})));

        // Renewal and edit of view row 2 change B.
        select_rows({1});
        // View row 1 is B, file index 2: 2027-01-02 plus one month gives 2027-02-02.
        QVERIFY(renew(QStringLiteral(u"Thêm 1 tháng")).isEmpty());
        COMPARE_JSON(file_document(*scratch)["subscriptions"][2]["expiry"], "2027-02-02");
        // B's note is empty, so the text typed without selectAll is the whole note.
        QLineEdit *editor = start_editing(1, 3, true);
        QVERIFY(editor);
        type_text(editor, QStringLiteral("b"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!editor_is_open());
        COMPARE_JSON(file_document(*scratch)["subscriptions"][2]["note"], "b");
        // An edit that moves the record in the sort: E goes last in the view.
        editor = start_editing(0, 0, true);
        QVERIFY(editor);
        editor->selectAll();
        type_text(editor, QStringLiteral("E"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!editor_is_open());
        // A, renamed E, moves from first to last in the view, while its record keeps its place at
        // the end of the file.
        QCOMPARE(column_texts(table, 0), (texts({"B", "C", "D", "E"})));
        QCOMPARE(services_of(file_document(*scratch)["subscriptions"]), (texts({"D", "C", "B", "E"})));
    }

    // A sort while a cell is being edited moves the open editor with its
    // record, and what is typed goes to that record.
    void an_open_editor_follows_its_record_through_a_sort()
    {
        start(R"("subscriptions": [
            {"service": "D", "expiry": "2027-01-04", "note": ""},
            {"service": "C", "expiry": "2027-01-03", "note": ""},
            {"service": "A", "expiry": "2027-01-01", "note": ""}])");
        QTableView *table = subs_tree(client->root);
        // The editor opens on D's note, at file row 0 and view row 0.
        QLineEdit *editor = start_editing(0, SubscriptionsModel::Note, true);
        QVERIFY(editor);
        // Sorting by service moves D to view row 2.
        table->sortByColumn(SubscriptionsModel::Service, Qt::AscendingOrder);
        QCOMPARE(column_texts(table, 0), (texts({"A", "C", "D"})));
        QVERIFY(editor_is_open());
        // The editor's geometry is updated after layout, so QTRY waits until it sits over row 2.
        QTRY_COMPARE(table->indexAt(editor->geometry().center()).row(), 2);
        // Focus is put back on the editor, so the keys that follow reach it.
        editor->setFocus();
        type_text(editor, QStringLiteral("ghi chú"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!editor_is_open());
        // The note goes to file index 0, D's record.
        COMPARE_JSON(file_document(*scratch)["subscriptions"][0]["note"], "ghi chú");
        QCOMPARE(row_cells(table, 2)[SubscriptionsModel::Note], QStringLiteral(u"ghi chú"));
    }

    // Records with what a sort meets: Vietnamese names with many ties,
    // dates readable or not, prices in several currencies, none or
    // unreadable, cycles known or not, packages that renew by themselves,
    // members of the wrong type and a record that is not an object.
    static Document mixed_records(int count, quint32 seed)
    {
        // The syllables include pairs differing only in case or accent, the digits 1, 10 and 2,
        // which sort differently as text and as numbers, and a lone space, to give many ties and
        // near-ties.
        const char *const syllables[] = {"an", "Ăn", "ân", "bà", "Bá", "bả", "đa", "Da", "dạ", "ê", "Ế", "ô", "ơ",
                                         "ư", "Ư", "uyên", "nghiêng", "Thủy", "thuỷ", "x", "1", "10", "2", " ",
                                         // A soft hyphen alone: no weight, yet not empty.
                                         "\u00AD"};
        // Dates that read, a short form, an impossible day, an empty text, a blank day and a text
        // that is not a date.
        const char *const dates[] = {"2027-01-01", "2027-1-1", "2026-12-15", "2026-02-30", "", "2026-08- 5", "x",
                                     "2026-01-31"};
        // 79000 appears twice, so equal prices are common. An empty entry in the price, currency
        // or cycle lists means the member is left out.
        const char *const prices[] = {"79000", "79000", "120000", "9.99", "1", "abc", ""};
        const char *const currencies[] = {"", "USD", "EUR", "VND"};
        const char *const cycles[] = {"monthly", "yearly", "weekly", "quarterly", "x", ""};
        Document records = Document::array();
        // A linear congruential step on the seed, so the same seed always gives the same records
        // and a failure can be repeated.
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (int i = 0; i < count; ++i) {
            std::string name;
            // A name takes one to three syllables joined by spaces.
            for (int n = 1 + int(next() % 3); n > 0; --n)
                name += std::string(syllables[next() % std::size(syllables)]) + (n > 1 ? " " : "");
            // The note is one of the first six syllables, so notes tie often.
            Document record{{"service", name}, {"expiry", dates[next() % std::size(dates)]}, {"note", syllables[next() % 6]}};
            if (const char *price = prices[next() % std::size(prices)]; *price)
                record["price"] = price;
            if (const char *currency = currencies[next() % std::size(currencies)]; *currency)
                record["currency"] = currency;
            if (const char *cycle = cycles[next() % std::size(cycles)]; *cycle)
                record["cycle"] = cycle;
            // About one record in three renews by itself.
            if (next() % 3 == 0)
                record["auto_renew"] = true;
            // At four fixed places in each fifty records, a record loses its note or gets a
            // numeric service, a numeric price or an empty service, so lists of fourteen or more
            // hold each kind.
            if (i % 50 == 7)
                record.erase("note");
            if (i % 50 == 9)
                record["service"] = 42;
            if (i % 50 == 11)
                record["price"] = 5;
            if (i % 50 == 13)
                record["service"] = "";
            records.push_back(record);
        }
        // A bare number ends the list, which therefore has count plus one entries, one of them not
        // an object.
        records.push_back(17);
        return records;
    }

    // Where the sorted view's rows are out of the column's order, or do not
    // show each record once; empty where they are in it.
    static QString out_of_order(const SortedSubscriptions &sorted)
    {
        // rowCount serves both as the number of rows and as the number of records, since the view
        // shows every record once.
        const int rows = sorted.rowCount();
        const int column = sorted.sort_column();
        QVector<bool> seen(rows);
        for (int row = 0; row < rows; ++row) {
            const int record = sorted.record_row(row);
            // The row's record must be in range, not seen before, and map back through view_row to
            // this row. Otherwise the first such row is reported.
            if (record < 0 || record >= rows || seen[record] || sorted.view_row(record) != row)
                return QStringLiteral("row %1 shows record %2").arg(row).arg(record);
            seen[record] = true;
            if (row == 0)
                continue;
            const int above = sorted.record_row(row - 1);
            // Each row is checked against the one above with the plain comparison. Ascending, the
            // lower row must not be less than the upper; descending, the reverse.
            if (sorted.sort_order() == Qt::AscendingOrder ? sorted.plain_less(column, record, above)
                                                          : sorted.plain_less(column, above, record))
                return QStringLiteral("column %1: row %2 goes before row %3").arg(column).arg(row).arg(row - 1);
        }
        return {};
    }

    // A whole sort compares by keys made once (collation keys, dates read
    // once, prices), made and sorted in pieces on several threads; it must
    // give the order a stable sort by the plain comparison gives, in every
    // column and both directions, ties and odd records included, from
    // whatever order was shown.
    void a_sort_by_keys_is_the_plain_sort()
    {
        // Enough records for the work to be shared among three threads.
        const Document records = mixed_records(6500, 12345);
        // The records are dumped as JSON into the subscriptions member.
        start("\"subscriptions\": " + records.dump());
        auto *sorted = qobject_cast<SortedSubscriptions *>(subs_tree(client->root)->model());
        QVERIFY(sorted);
        const int rows = sorted->rowCount();
        // 6500 records plus the trailing number make 6501 rows.
        QCOMPARE(rows, 6501);
        const auto shown_order = [&] {
            QVector<int> shown;
            for (int row = 0; row < rows; ++row)
                shown << sorted->record_row(row);
            return shown;
        };
        // Ties keep the order shown before.
        for (int column = 0; column < SubscriptionsModel::ColumnCount; ++column) {
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                // The expected order is the order shown before, stable-sorted by the plain
                // comparison, so ties keep their earlier view order. Each sort starts from the
                // previous one's result, which tests many starting orders.
                QVector<int> expected = shown_order();
                sorted->sort(column, order);
                const QVector<int> shown = shown_order();
                std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                    return order == Qt::AscendingOrder ? sorted->plain_less(column, a, b) : sorted->plain_less(column, b, a);
                });
                QVERIFY2(shown == expected, qPrintable(QStringLiteral("column %1, order %2").arg(column).arg(order)));
            }
        }
        // Back to the file's order.
        sorted->sort(-1, Qt::AscendingOrder);
        // After sorting is turned off, record i sits at row i.
        QVector<int> file(rows);
        std::iota(file.begin(), file.end(), 0);
        QCOMPARE(shown_order(), file);
        // An edit of a date under a date sort places its row by the new date.
        sorted->sort(SubscriptionsModel::Expiry, Qt::AscendingOrder);
        // Under an ascending date sort, the first row holds the earliest readable date.
        const int first = sorted->record_row(0);
        // The member is changed in the store, behind the model, and dataChanged is emitted by hand
        // for the record's whole row.
        client->store().set_subscription_member(static_cast<std::size_t>(first), "expiry", "2099-01-01");
        auto *model = qobject_cast<SubscriptionsModel *>(sorted->sourceModel());
        QVERIFY(model);
        Q_EMIT model->dataChanged(model->index(first, 0), model->index(first, SubscriptionsModel::ColumnCount - 1));
        // 2099-01-01 is later than every readable date in the mix, so the record must sit just
        // above the unreadable dates, which come last. The scan moves up from the bottom past rows
        // whose expiry does not read.
        int last_readable = rows - 1;
        while (last_readable >= 0 && !expiry_date(*model->record(sorted->record_row(last_readable))))
            --last_readable;
        QCOMPARE(sorted->record_row(last_readable), first);
    }

    void records_are_placed_again_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        // Each row gives one of four sortable columns, in one of two orders.
        for (const int column : {SubscriptionsModel::Service, SubscriptionsModel::Expiry, SubscriptionsModel::DaysLeft,
                                 SubscriptionsModel::Price}) {
            QTest::addRow("column %d up", column) << column << int(Qt::AscendingOrder);
            QTest::addRow("column %d down", column) << column << int(Qt::DescendingOrder);
        }
    }

    // Under a sort, records added or changed go to their places, one (by
    // the plain comparison) or many at once (by keys), and the selected
    // record stays selected wherever it goes.
    void records_are_placed_again()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        // 300 records plus the trailing number make 301 rows.
        start("\"subscriptions\": " + mixed_records(300, 777).dump());
        QTableView *table = subs_tree(client->root);
        auto *sorted = qobject_cast<SortedSubscriptions *>(table->model());
        QVERIFY(sorted);
        auto *model = qobject_cast<SubscriptionsModel *>(sorted->sourceModel());
        QVERIFY(model);
        table->sortByColumn(column, Qt::SortOrder(order));
        QCOMPARE(sorted->sort_column(), column);
        QCOMPARE(out_of_order(*sorted), QString());
        // The record of the one selected row, or -1 when the selection is not exactly one row.
        const auto selected_record = [&] {
            const QModelIndexList rows = table->selectionModel()->selectedRows();
            return rows.size() == 1 ? sorted->record_row(rows.first().row()) : -1;
        };
        const Document more = mixed_records(120, 99);
        // member(i) gives the i-th new record's member for the sorted column, or a null Document
        // when the record lacks it.
        const auto member = [&](int i) { return more[std::size_t(i)].value(SubscriptionsModel::member(column), Document()); };

        // One record changed in the sorted column, the selected one.
        table->selectRow(sorted->view_row(5));
        // Days left has no member of its own, so the expiry is changed instead, to 2026-03-04.
        // Other columns take the first new record's member.
        model->set_member(5, SubscriptionsModel::member(column == SubscriptionsModel::DaysLeft ? SubscriptionsModel::Expiry : column),
                          column == SubscriptionsModel::DaysLeft ? Document("2026-03-04") : member(0));
        QCOMPARE(out_of_order(*sorted), QString());
        // The selection follows record 5 to wherever it moved.
        QCOMPARE(selected_record(), 5);
        // One record added, and many at once.
        model->append_record(more[0]);
        QCOMPARE(out_of_order(*sorted), QString());
        // more.end() - 1 leaves out the trailing number, so 119 records go in at once.
        std::vector<Document> many(more.begin() + 1, more.end() - 1);
        model->append_records(many);
        // 301 plus one plus 119.
        QCOMPARE(sorted->rowCount(), 301 + 1 + 119);
        QCOMPARE(out_of_order(*sorted), QString());
        QCOMPARE(selected_record(), 5);
        // A record removed.
        model->remove_record(0);
        QCOMPARE(out_of_order(*sorted), QString());
        // Removing record 0 moves every later index down by one, so the selected record is now 4.
        QCOMPARE(selected_record(), 4);
        // A new day changes every package's days left: those that renew by
        // themselves count to another renewal.
        model->refresh(model->today().addDays(200));
        // Two hundred days on, every status changes, yet the view stays ordered and the selection
        // stays on record 4.
        QCOMPARE(out_of_order(*sorted), QString());
        QCOMPARE(selected_record(), 4);
    }

    // The table's menu sorts as the headings do, for the keyboard.
    void the_table_menu_sorts_like_a_heading()
    {
        // B comes before A in the file and expires first, so the name sort and the date sort give
        // opposite orders.
        start(R"("subscriptions": [{"service": "B", "expiry": "2027-01-01", "note": ""},
            {"service": "A", "expiry": "2027-01-02", "note": ""}])");
        QTableView *table = subs_tree(client->root);
        table->setFocus();
        const QString by_name = QStringLiteral(u"Sắp xếp theo cột Gói/Nền tảng");
        const QStringList items = choose_in_menu([this] { press_menu_key(); }, by_name);
        // The menu lists the undo, the reminder-days edit, one sort item per column, then the two
        // exports and the import.
        QCOMPARE(items, (texts({"Hoàn tác xóa", "Sửa số ngày nhắc trước…", "Sắp xếp theo cột Gói/Nền tảng", "Sắp xếp theo cột Ngày hết hạn",
                                "Sắp xếp theo cột Còn lại", "Sắp xếp theo cột Ghi chú", "Sắp xếp theo cột Giá",
                                "Sắp xếp theo cột Chu kỳ", "Xuất lịch (.ics)…", "Xuất CSV…", "Nhập…"})));
        // The first choice sorts by name ascending.
        QCOMPARE(column_texts(table, 0), (texts({"A", "B"})));
        // Shift+F10 opens the same menu, for keyboards without a Menu key.
        // A key reaches the table once its window is active again: a closed
        // popup may leave the offscreen platform with no active window.
        QVERIFY(focus_table());
        // Shift+F10 opens the same items. Choosing the name sort a second time sorts descending.
        const QStringList by_shift_f10 =
            choose_in_menu([table] { QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier); }, by_name);
        QCOMPARE(by_shift_f10, items);
        QCOMPARE(column_texts(table, 0), (texts({"B", "A"})));
        // Clicking the date heading sorts by date ascending, and B, due on 1 January, comes before
        // A.
        click_heading(1);
        QCOMPARE(column_texts(table, 0), (texts({"B", "A"})));
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 1);
        // Choosing the date sort twice more from the menu steps it to descending and then off, as
        // a heading's second and third clicks do.
        choose_in_menu([this] { press_menu_key(); }, QStringLiteral(u"Sắp xếp theo cột Ngày hết hạn"));
        choose_in_menu([this] { press_menu_key(); }, QStringLiteral(u"Sắp xếp theo cột Ngày hết hạn"));
        // With sorting off there is no indicator, and the file's order returns.
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), -1);
        QCOMPARE(column_texts(table, 0), (texts({"B", "A"})));
    }

    // The headings are measured in their own weight until one can be drawn
    // bold: the header then measures as Qt's own does, on the same headings,
    // font and style, and the window shows what it showed at the start.
    void the_headings_measure_as_qt_does_data()
    {
        QTest::addColumn<QString>("turn");
        QTest::newRow("a row clicked") << QStringLiteral("click");
        QTest::newRow("every row chosen") << QStringLiteral("all");
        QTest::newRow("a column fitted to its heading") << QStringLiteral("fit");
    }

    void the_headings_measure_as_qt_does()
    {
        QFETCH(QString, turn);
        start(R"("subscriptions": [{"service": "B", "expiry": "2027-01-01", "note": ""},
            {"service": "A", "expiry": "2027-01-02", "note": ""}])");
        QTableView *table = subs_tree(client->root);
        auto *header = dynamic_cast<SubscriptionsHeader *>(table->horizontalHeader());
        QVERIFY(header);
        // A plain QHeaderView on the same model, with the same font and indicator setting, reports
        // the sizes Qt's own header would.
        QHeaderView plain(Qt::Horizontal);
        plain.setModel(table->model());
        plain.setFont(header->font());
        plain.setSortIndicatorShown(header->isSortIndicatorShown());
        // What a table's own header is made with.
        QTableView bare;
        // The header is clickable and highlights sections as a bare table's own header does.
        QCOMPARE(header->sectionsClickable(), bare.horizontalHeader()->sectionsClickable());
        QCOMPARE(header->highlightSections(), bare.horizontalHeader()->highlightSections());
        // Sends posted events so any pending layout runs, then records the heights of the header,
        // table, viewport and window, and each section's position and size.
        const auto laid_out = [&] {
            QCoreApplication::sendPostedEvents();
            QList<int> at{header->height(), header->sizeHint().height(), table->sizeHint().height(),
                          table->viewport()->height(), root->sizeHint().height()};
            for (int column = 0; column < header->count(); ++column)
                at << header->sectionPosition(column) << header->sectionSize(column);
            return at;
        };
        // Before any turn, the header is not measuring bold, and its height is the plain header's
        // hint.
        QVERIFY(!header->measures_bold());
        QCOMPARE(header->height(), plain.sizeHint().height());
        const QList<int> at_start = laid_out();

        const int fitted = SubscriptionsModel::Expiry;
        // Each row reaches bold measuring a different way: clicking a cell, selecting every row
        // with Ctrl+A, or double-clicking a section's right edge.
        if (turn == u"click") {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell_centre(0, 0));
        } else if (turn == u"all") {
            QVERIFY(focus_table());
            QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
            QCOMPARE(table->selectionModel()->selectedRows().size(), 2);
        } else {
            // One pixel inside the right edge lies on the section's resize handle, where a
            // double-click fits the column to its contents.
            const int edge = header->sectionViewportPosition(fitted) + header->sectionSize(fitted) - 1;
            QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, header->height() / 2));
        }
        QVERIFY(header->measures_bold());
        for (int column = 0; column < header->count(); ++column)
            QCOMPARE(header->sectionSizeHint(column), plain.sectionSizeHint(column));
        QCOMPARE(header->sizeHint(), plain.sizeHint());
        if (turn == u"fit") {
            // Fitting makes the column the wider of its contents and its heading, and leaves the
            // header's height as it started.
            QCOMPARE(header->sectionSize(fitted),
                     std::max(static_cast<QAbstractItemView *>(table)->sizeHintForColumn(fitted), plain.sectionSizeHint(fitted)));
            QCOMPARE(header->height(), at_start.first());
        } else {
            // Otherwise nothing in the layout moved from where it started.
            QCOMPARE(laid_out(), at_start);
        }
    }

    void the_keyboard_drives_the_form()
    {
        start();
        service_entry(client->root)->setFocus();
        QTRY_VERIFY(service_entry(client->root)->hasFocus());
        QTest::keyClicks(service_entry(client->root), QStringLiteral("YouTube"));
        // Tab moves from the name field to the expiry field and then to the note field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expiry_entry(client->root));
        QTest::keyClicks(expiry_entry(client->root), QStringLiteral("2027-01-01"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), note_entry(client->root));
        // Return in the note field adds the record.
        QTest::keyClick(note_entry(client->root), Qt::Key_Return);
        QCOMPARE(subs_tree(client->root)->model()->rowCount(), 1);

        // The fields were emptied by the add. Enter from the keypad in the name field adds as
        // well.
        QTest::keyClicks(service_entry(client->root), QStringLiteral("Zing MP3"));
        QTest::keyClicks(expiry_entry(client->root), QStringLiteral("2027-2-1"));
        QTest::keyClick(service_entry(client->root), Qt::Key_Enter);
        QCOMPARE(subs_tree(client->root)->model()->rowCount(), 2);

        // Return in a field with a wrong date opens the same box as the button.
        QTest::keyClicks(service_entry(client->root), QStringLiteral("X"));
        QTest::keyClicks(expiry_entry(client->root), QStringLiteral("2027-1-32"));
        // 32 January is not a date, so Return here raises the format box, as the button does.
        const QList<ShownBox> boxes = close_boxes_during([this] { QTest::keyClick(expiry_entry(client->root), Qt::Key_Return); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral(u"Sai định dạng"));

        // Tab goes on to the buttons and the table; Space presses a button.
        root->activateWindow();
        note_entry(client->root)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), note_entry(client->root));
        // The price's row comes first; self-renewal waits for a cycle.
        for (const char *name : {"price_entry", "currency_entry", "cycle_entry", "remind_entry"}) {
            // Each Tab must land on the widget with the next object name.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
        }
        // After the billing fields come the three buttons and then the table.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), find_button(root.get(), QStringLiteral(u"Thêm gói")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), find_button(root.get(), QStringLiteral(u"Xóa mục chọn")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), find_button(root.get(), QStringLiteral(u"Gia hạn")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), subs_tree(client->root));
        // Arrow keys choose a row; the delete button, pressed with Space, removes it.
        QTest::keyClick(subs_tree(client->root), Qt::Key_Down);
        // Down moves from current row 0 and selects row 1, Zing MP3.
        QCOMPARE(subs_tree(client->root)->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(subs_tree(client->root)->selectionModel()->selectedRows().first().row(), 1);
        // One Backtab from the table reaches Gia hạn, and a second reaches the delete button.
        QTest::keyClick(subs_tree(client->root), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        auto *remove = find_button(root.get(), QStringLiteral(u"Xóa mục chọn"));
        QCOMPARE(QApplication::focusWidget(), remove);
        // Space presses the delete button, which removes row 1 without a box and leaves YouTube.
        QVERIFY(close_boxes_during([remove] { QTest::keyClick(remove, Qt::Key_Space); }).isEmpty());
        QCOMPARE(subs_tree(client->root)->model()->rowCount(), 1);
        QCOMPARE(subs_tree(client->root)->model()->index(0, 0).data().toString(), QStringLiteral("YouTube"));
    }

    void widgets_are_named_for_assistive_technology()
    {
        // One record, so the table's accessible interface has exactly one row.
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-01", "note": "n"}])");
        const struct {
            QLineEdit *field;
            const char16_t *label;
        } fields[] = {{service_entry(client->root), u"Tên gói/nền tảng:"},
                      {expiry_entry(client->root), u"Ngày hết hạn (YYYY-MM-DD):"},
                      {note_entry(client->root), u"Ghi chú:"}};
        // Each field's accessible name is its label's text, colon included.
        for (const auto &f : fields) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.field);
            QVERIFY(iface);
            QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf16(f.label));
        }
        const struct {
            const char *object;
            const char16_t *name;
        } billing[] = {{"price_entry", u"Giá:"}, {"currency_entry", u"Tiền tệ:"}, {"cycle_entry", u"Chu kỳ:"},
                       {"auto_renew_entry", u"Tự động gia hạn"}, {"remind_entry", u"Nhắc trước (ngày):"}};
        for (const auto &b : billing) {
            // Each billing widget is found by object name. QVERIFY2 prints the name when one is
            // missing.
            auto *widget = client->root->findChild<QWidget *>(QString::fromLatin1(b.object));
            QVERIFY2(widget, b.object);
            // Qt's interface of a list box speaks its value as its name here.
            QCOMPARE(widget->accessibleName(), QString::fromUtf16(b.name));
        }
        QAccessibleInterface *add = QAccessible::queryAccessibleInterface(find_button(root.get(), QStringLiteral(u"Thêm gói")));
        QCOMPARE(add->text(QAccessible::Name), QStringLiteral(u"Thêm gói"));

        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(subs_tree(client->root));
        QVERIFY(table && table->tableInterface());
        // Six columns: the four of row_cells, then price and cycle.
        QCOMPARE(table->tableInterface()->columnCount(), 6);
        QCOMPARE(table->tableInterface()->rowCount(), 1);
        // The status cell reads 17 ngày for 1 January 2027.
        QCOMPARE(table->tableInterface()->cellAt(0, 2)->text(QAccessible::Name), QStringLiteral(u"17 ngày"));
        QAccessibleTableCellInterface *cell = table->tableInterface()->cellAt(0, 0)->tableCellInterface();
        QVERIFY(cell);
        // Qt hands out new header cells that nobody keeps: hand them to its cache to go.
        const QList<QAccessibleInterface *> headers = cell->columnHeaderCells();
        // The name column has exactly one header cell, named by its heading.
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers.first()->text(QAccessible::Name), QStringLiteral(u"Gói/Nền tảng"));
        for (QAccessibleInterface *header : headers)
            QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(header));
    }

    void the_window_and_its_tabs()
    {
        // No data file exists before write_accepted writes one. before keeps its bytes, so the end
        // can show that starting wrote nothing.
        QVERIFY(!scratch->data_exists());
        scratch->write_accepted();
        const QByteArray before = scratch->data_bytes();
        build(client_options(*scratch));
        QCOMPARE(root->windowTitle(), QStringLiteral("OSKAVIN Digital Subscription Manager v1.0.0"));
        // The window opens at 1020 by 720 with three tabs.
        QCOMPARE(root->size(), QSize(1020, 720));
        QTabWidget *tabs = oskavin::test::tabs(client->root);
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(1), QStringLiteral(u"Nhắc nghỉ"));
        QCOMPARE(tabs->tabText(2), QStringLiteral(u"Nhật ký"));
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        // The tabs fill the window with a 12-pixel margin on each side.
        QCOMPARE(tabs->geometry(), QRect(12, 12, 1020 - 24, 720 - 24));

        // Growing the window grows the tabs and the table; the form keeps its size.
        const QSize table_before = subs_tree(client->root)->size();
        const QRect field_before = service_entry(client->root)->geometry();
        root->resize(1400, 900);
        QTRY_COMPARE(tabs->geometry(), QRect(12, 12, 1400 - 24, 900 - 24));
        QTRY_VERIFY(subs_tree(client->root)->width() > table_before.width());
        QVERIFY(subs_tree(client->root)->height() > table_before.height());
        QCOMPARE(service_entry(client->root)->size(), field_before.size());
        QCOMPARE(service_entry(client->root)->y(), field_before.y());
        // The form stays centred: it moves right by half of the 380 extra pixels, 190, while its
        // size and height stay the same.
        QCOMPARE(service_entry(client->root)->x() - field_before.x(), (1400 - 1020) / 2);
        // Starting writes nothing.
        QCOMPARE(scratch->data_bytes(), before);
    }
};

OSKAVIN_TEST_MAIN(SubscriptionsTest)
#include "test_subscriptions.moc"
