#include "app/oskavin_client.h"
#include "store/written_form.h"
#include "subscriptions/subscription_status.h"
#include "support/client_window.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

using namespace oskavin;
using namespace oskavin::test;

namespace {

QStringList row_cells(QTableView *table, int row)
{
    QStringList cells;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        cells << table->model()->index(row, c).data().toString();
    return cells;
}

Document file_document(const Scratch &scratch)
{
    const auto doc = read_client_data(scratch.data_bytes().toStdString());
    return doc ? *doc : Document();
}

} // namespace

class SubscriptionsTest : public QObject, ClientWindow {
    Q_OBJECT

    void start(const std::string &rest = {})
    {
        scratch->write_accepted(rest);
        build(scratch->options());
        QVERIFY(show_active());
    }

    QList<ShownBox> type_and_add(const QString &service, const QString &expiry, const QString &note = {})
    {
        client->service_entry()->clear();
        client->expiry_entry()->clear();
        client->note_entry()->clear();
        type_text(client->service_entry(), service);
        type_text(client->expiry_entry(), expiry);
        type_text(client->note_entry(), note);
        return close_boxes_during(
            [this] { QTest::mouseClick(find_button(root.get(), QStringLiteral(u"Thêm gói")), Qt::LeftButton); });
    }

    QList<ShownBox> press_delete()
    {
        return close_boxes_during(
            [this] { QTest::mouseClick(find_button(root.get(), QStringLiteral(u"Xóa mục chọn")), Qt::LeftButton); });
    }

    void select_rows(std::initializer_list<int> rows)
    {
        QTableView *table = client->subs_tree();
        table->clearSelection();
        for (int row : rows) {
            const QRect cell = table->visualRect(table->model()->index(row, 0));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        }
    }

private slots:
    void init() { fresh(); }
    void cleanup() { take_down(); }

    void status_text_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("status");
        QTest::newRow("today") << R"({"expiry": "2026-12-15"})" << QStringLiteral(u"Hết hạn hôm nay");
        QTest::newRow("yesterday") << R"({"expiry": "2026-12-14"})" << QStringLiteral(u"Quá hạn 1 ngày");
        QTest::newRow("tomorrow") << R"({"expiry": "2026-12-16"})" << QStringLiteral(u"1 ngày");
        QTest::newRow("across a leap year") << R"({"expiry": "2028-12-15"})" << QStringLiteral(u"731 ngày");
        QTest::newRow("long overdue") << R"({"expiry": "2016-12-15"})" << QStringLiteral(u"Quá hạn 3652 ngày");
        QTest::newRow("short form") << R"({"expiry": "2027-1-5"})" << QStringLiteral(u"21 ngày");
        QTest::newRow("blank day") << R"({"expiry": "2026-12- 5"})" << QStringLiteral(u"Quá hạn 10 ngày");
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
        QCOMPARE(subscription_status(QDate(2026, 12, 15), Document::parse(record.toStdString())), status);
    }

    void add_through_the_form_saves_logs_and_lists()
    {
        start();
        QTableView *table = client->subs_tree();
        QCOMPARE(table->model()->rowCount(), 0);
        QCOMPARE(client->tabs()->currentIndex(), 0);
        QCOMPARE(client->tabs()->tabText(0), QStringLiteral(u"Quản lý gói số"));

        QVERIFY(type_and_add(QStringLiteral(u"  Netflix Gia đình \u3000"), QStringLiteral(u" 2026-12-20\t"),
                             QStringLiteral(u" Chia sẻ 4 người ")).isEmpty());
        QCOMPARE(row_cells(table, 0), (QStringList{QStringLiteral(u"Netflix Gia đình"), QStringLiteral("2026-12-20"),
                                                    QStringLiteral(u"5 ngày"), QStringLiteral(u"Chia sẻ 4 người")}));
        QVERIFY(client->service_entry()->text().isEmpty());
        QVERIFY(client->expiry_entry()->text().isEmpty());
        QVERIFY(client->note_entry()->text().isEmpty());

        // Stored as typed (trimmed, not reformatted); an empty note is kept empty.
        QVERIFY(type_and_add(QStringLiteral("Spotify"), QStringLiteral("2026-8-5")).isEmpty());
        QCOMPARE(row_cells(table, 1), (QStringList{QStringLiteral("Spotify"), QStringLiteral("2026-8-5"), QStringLiteral(u"Quá hạn 132 ngày"), QString()}));

        const Document doc = file_document(*scratch);
        QVERIFY(doc["subscriptions"] == Document::parse(R"([
            {"service": "Netflix Gia đình", "expiry": "2026-12-20", "note": "Chia sẻ 4 người"},
            {"service": "Spotify", "expiry": "2026-8-5", "note": ""}])"));
        QCOMPARE(doc["logs"].size(), std::size_t(2));
        QVERIFY(doc["logs"][0] == Document::parse(
            R"({"time": "2026-12-15 10:15:00", "action": "Thêm gói số: Netflix Gia đình - hết hạn 2026-12-20"})"));
        QVERIFY(doc["logs"][1]["action"] == "Thêm gói số: Spotify - hết hạn 2026-8-5");
        QVERIFY(doc == client->data());
        // The Vietnamese letters are written as they are.
        QVERIFY(scratch->data_bytes().contains(QStringLiteral(u"Gia đình").toUtf8()));
    }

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
        const QList<ShownBox> boxes = type_and_add(service, expiry, QStringLiteral("note"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, title);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].text, title == QStringLiteral(u"Thiếu thông tin")
                                    ? QStringLiteral(u"Vui lòng nhập tên gói và ngày hết hạn.")
                                    : QStringLiteral(u"Ngày hết hạn phải có dạng YYYY-MM-DD, ví dụ 2026-08-15."));
        QCOMPARE(client->service_entry()->text(), service);
        QCOMPARE(client->expiry_entry()->text(), expiry);
        QCOMPARE(client->note_entry()->text(), QStringLiteral("note"));
        QCOMPARE(client->subs_tree()->model()->rowCount(), 0);
        QCOMPARE(scratch->data_bytes(), before);
        QVERIFY(client->data()["logs"].empty());
    }

    void delete_removes_the_topmost_selected_record()
    {
        start(R"("subscriptions": [
            {"service": "A", "expiry": "2027-01-01", "note": ""},
            {"service": "B", "expiry": "2027-01-02", "note": ""},
            {"service": "C", "expiry": "2027-01-03", "note": ""},
            {"service": "D", "expiry": "2027-01-04", "note": ""}])");
        QTableView *table = client->subs_tree();
        QCOMPARE(table->model()->rowCount(), 4);

        const QList<ShownBox> none = press_delete();
        QCOMPARE(none.size(), 1);
        QCOMPARE(none[0].title, QStringLiteral(u"Chưa chọn"));
        QCOMPARE(none[0].text, QStringLiteral(u"Vui lòng chọn một mục để xóa."));
        QCOMPARE(none[0].icon, QMessageBox::Warning);

        // Rows 2 and 4 (counting from 1), chosen bottom one first.
        select_rows({3, 1});
        QCOMPARE(table->selectionModel()->selectedRows().size(), 2);
        QVERIFY(press_delete().isEmpty());
        QCOMPARE(table->model()->rowCount(), 3);
        QCOMPARE(row_cells(table, 1).first(), QStringLiteral("C"));
        const Document doc = file_document(*scratch);
        QCOMPARE(doc["subscriptions"].size(), std::size_t(3));
        QVERIFY(doc["subscriptions"][1]["service"] == "C");
        QVERIFY(doc["logs"].back()["action"] == "Xóa gói số: B");
        // The table was refilled, so nothing is selected any more.
        QVERIFY(table->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(press_delete().size(), 1);
    }

    void deleting_a_duplicate_removes_its_own_record()
    {
        start();
        QVERIFY(type_and_add(QStringLiteral("Same"), QStringLiteral("2027-01-01"), QStringLiteral("first")).isEmpty());
        QVERIFY(type_and_add(QStringLiteral("Same"), QStringLiteral("2027-01-01"), QStringLiteral("second")).isEmpty());
        select_rows({1});
        QVERIFY(press_delete().isEmpty());
        const Document doc = file_document(*scratch);
        QCOMPARE(doc["subscriptions"].size(), std::size_t(1));
        QVERIFY(doc["subscriptions"][0]["note"] == "first");
    }

    void odd_records_are_listed_and_do_not_stop_the_rest()
    {
        start(R"("subscriptions": [
            {"note": "no name, no date"},
            {"service": 42, "expiry": ["2027-01-01"], "note": null},
            7,
            {"service": "OK", "expiry": "2026-12-16", "note": "x", "extra": true}], "theme": "tối")");
        QTableView *table = client->subs_tree();
        QCOMPARE(table->model()->rowCount(), 4);
        QCOMPARE(row_cells(table, 0), (QStringList{QString(), QString(), QStringLiteral(u"Sai ngày"), QStringLiteral("no name, no date")}));
        QCOMPARE(row_cells(table, 1), (QStringList{QStringLiteral("42"), QStringLiteral("[\"2027-01-01\"]"), QStringLiteral(u"Sai ngày"), QStringLiteral("null")}));
        QCOMPARE(row_cells(table, 2), (QStringList{QString(), QString(), QStringLiteral(u"Sai ngày"), QString()}));
        QCOMPARE(row_cells(table, 3), (QStringList{QStringLiteral("OK"), QStringLiteral("2026-12-16"), QStringLiteral(u"1 ngày"), QStringLiteral("x")}));

        select_rows({1});
        QVERIFY(press_delete().isEmpty());
        const Document doc = file_document(*scratch);
        QVERIFY(doc["logs"].back()["action"] == "Xóa gói số: 42");
        QVERIFY(doc["theme"] == "tối");
        QCOMPARE(doc["subscriptions"].size(), std::size_t(3));
    }

    void a_list_that_is_not_a_list_gives_way_to_the_first_add()
    {
        start(R"("subscriptions": {"service": "not a list"})");
        const QByteArray original = scratch->data_bytes();
        QCOMPARE(client->subs_tree()->model()->rowCount(), 0);
        QVERIFY(type_and_add(QStringLiteral("A"), QStringLiteral("2027-01-01")).isEmpty());
        QCOMPARE(row_cells(client->subs_tree(), 0).first(), QStringLiteral("A"));
        QVERIFY(file_document(*scratch)["subscriptions"].size() == 1);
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
        Document doc = Document::object();
        doc["eula_accepted"] = true;
        doc["eula_accepted_at"] = "2026-01-01 08:00:00";
        doc["subscriptions"] = Document::parse(records.toStdString());
        doc["logs"] = Document::array();
        for (int i = 1; i <= 4; ++i)
            doc["logs"].push_back(Document{{"time", "2026-01-0" + std::to_string(i) + " 08:00:00"},
                                           {"action", "Thêm gói số: Gói " + std::to_string(i) + " - hết hạn 2026-08-15"}});
        const QByteArray original = QByteArray::fromStdString(write_client_data(doc));
        QVERIFY(write_file(scratch->data_path(), original));
        build(scratch->options());
        root->show();

        Document expected = doc;
        expected["subscriptions"] = Document::array();
        for (const char *service : {"A", "B"}) {
            QVERIFY(type_and_add(QString::fromLatin1(service), QStringLiteral("2026-08-15")).isEmpty());
            expected["subscriptions"].push_back(Document{{"service", service}, {"expiry", "2026-08-15"}, {"note", ""}});
            expected["logs"].push_back(Document{{"time", "2026-12-15 10:15:00"},
                                                {"action", std::string("Thêm gói số: ") + service + " - hết hạn 2026-08-15"}});
            QCOMPARE(scratch->data_bytes(), QByteArray::fromStdString(write_client_data(expected)));
        }
        const QStringList kept = QDir(scratch->dir.path()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(file_bytes(scratch->dir.filePath(kept.first())), original);
    }

    // While saves fail the table still stands row for row for the document, so
    // a delete removes the record whose row was chosen; the failure is told
    // once, and the next save that works writes every change.
    void the_table_follows_the_document_when_saves_fail()
    {
        const MovableDataFolder folder;
        const ClientOptions options = folder.options(*scratch,
            R"({"eula_accepted": true, "subscriptions": [{"service": "A", "expiry": "2027-01-01", "note": ""}]})");
        build(options);
        root->show();
        const QByteArray before = file_bytes(folder.data_path());

        QVERIFY(folder.move_away());
        const QList<ShownBox> told = type_and_add(QStringLiteral("B"), QStringLiteral("2027-02-02"), QStringLiteral("kept"));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].title, QStringLiteral(u"Không lưu được"));
        QTableView *table = client->subs_tree();
        QCOMPARE(table->model()->rowCount(), 2);
        QCOMPARE(row_cells(table, 1).first(), QStringLiteral("B"));
        // The add goes on as if saved, so nothing asks for a second press.
        QVERIFY(client->service_entry()->text().isEmpty());

        select_rows({0});
        QVERIFY(press_delete().isEmpty());
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(row_cells(table, 0).first(), QStringLiteral("B"));
        QCOMPARE(client->data()["subscriptions"].size(), std::size_t(1));

        QVERIFY(folder.bring_back());
        QCOMPARE(file_bytes(folder.data_path()), before);
        QVERIFY(type_and_add(QStringLiteral("C"), QStringLiteral("2027-03-03")).isEmpty());
        const auto doc = read_client_data(file_bytes(folder.data_path()).toStdString());
        QVERIFY(doc);
        QVERIFY(*doc == client->data());
        QCOMPARE((*doc)["logs"].size(), std::size_t(3));
        QVERIFY((*doc)["subscriptions"][0]["service"] == "B");
    }

    void the_keyboard_drives_the_form()
    {
        start();
        client->service_entry()->setFocus();
        QTRY_VERIFY(client->service_entry()->hasFocus());
        QTest::keyClicks(client->service_entry(), QStringLiteral("YouTube"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), client->expiry_entry());
        QTest::keyClicks(client->expiry_entry(), QStringLiteral("2027-01-01"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), client->note_entry());
        QTest::keyClick(client->note_entry(), Qt::Key_Return);
        QCOMPARE(client->subs_tree()->model()->rowCount(), 1);

        QTest::keyClicks(client->service_entry(), QStringLiteral("Zing MP3"));
        QTest::keyClicks(client->expiry_entry(), QStringLiteral("2027-2-1"));
        QTest::keyClick(client->service_entry(), Qt::Key_Enter);
        QCOMPARE(client->subs_tree()->model()->rowCount(), 2);

        // Return in a field with a wrong date opens the same box as the button.
        QTest::keyClicks(client->service_entry(), QStringLiteral("X"));
        QTest::keyClicks(client->expiry_entry(), QStringLiteral("2027-1-32"));
        const QList<ShownBox> boxes = close_boxes_during([this] { QTest::keyClick(client->expiry_entry(), Qt::Key_Return); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral(u"Sai định dạng"));

        // Tab goes on to the buttons and the table; Space presses a button.
        root->activateWindow();
        client->note_entry()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), client->note_entry());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), find_button(root.get(), QStringLiteral(u"Thêm gói")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), find_button(root.get(), QStringLiteral(u"Xóa mục chọn")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), client->subs_tree());
        // Arrow keys choose a row; the delete button, pressed with Space, removes it.
        QTest::keyClick(client->subs_tree(), Qt::Key_Down);
        QCOMPARE(client->subs_tree()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(client->subs_tree()->selectionModel()->selectedRows().first().row(), 1);
        QTest::keyClick(client->subs_tree(), Qt::Key_Backtab);
        auto *remove = find_button(root.get(), QStringLiteral(u"Xóa mục chọn"));
        QCOMPARE(QApplication::focusWidget(), remove);
        QVERIFY(close_boxes_during([remove] { QTest::keyClick(remove, Qt::Key_Space); }).isEmpty());
        QCOMPARE(client->subs_tree()->model()->rowCount(), 1);
        QCOMPARE(client->subs_tree()->model()->index(0, 0).data().toString(), QStringLiteral("YouTube"));
    }

    void widgets_are_named_for_assistive_technology()
    {
        start(R"("subscriptions": [{"service": "A", "expiry": "2027-01-01", "note": "n"}])");
        const struct {
            QLineEdit *field;
            const char16_t *label;
        } fields[] = {{client->service_entry(), u"Tên gói/nền tảng:"},
                      {client->expiry_entry(), u"Ngày hết hạn (YYYY-MM-DD):"},
                      {client->note_entry(), u"Ghi chú:"}};
        for (const auto &f : fields) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.field);
            QVERIFY(iface);
            QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf16(f.label));
        }
        QAccessibleInterface *add = QAccessible::queryAccessibleInterface(find_button(root.get(), QStringLiteral(u"Thêm gói")));
        QCOMPARE(add->text(QAccessible::Name), QStringLiteral(u"Thêm gói"));

        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(client->subs_tree());
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->tableInterface()->columnCount(), 4);
        QCOMPARE(table->tableInterface()->rowCount(), 1);
        QCOMPARE(table->tableInterface()->cellAt(0, 2)->text(QAccessible::Name), QStringLiteral(u"17 ngày"));
        QAccessibleTableCellInterface *cell = table->tableInterface()->cellAt(0, 0)->tableCellInterface();
        QVERIFY(cell);
        // Qt hands out new header cells that nobody keeps: hand them to its cache to go.
        const QList<QAccessibleInterface *> headers = cell->columnHeaderCells();
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers.first()->text(QAccessible::Name), QStringLiteral(u"Gói/Nền tảng"));
        for (QAccessibleInterface *header : headers)
            QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(header));
    }

    void the_window_and_its_tabs()
    {
        QVERIFY(!scratch->data_exists());
        scratch->write_accepted();
        const QByteArray before = scratch->data_bytes();
        build(scratch->options());
        QCOMPARE(root->windowTitle(), QStringLiteral("OSKAVIN Digital Subscription Manager v1.0.0"));
        QCOMPARE(root->size(), QSize(1020, 720));
        QCOMPARE(root->palette().color(QPalette::Window), QColor("#f4f6f9"));
        QTabWidget *tabs = client->tabs();
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(1), QStringLiteral(u"Nhắc nghỉ"));
        QCOMPARE(tabs->tabText(2), QStringLiteral(u"Nhật ký"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(tabs->widget(i)->palette().color(QPalette::Window), QColor("#ffffff"));
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QCOMPARE(tabs->geometry(), QRect(12, 12, 1020 - 24, 720 - 24));
        QCOMPARE(client->subs_tree()->horizontalHeader()->sectionSize(0), 180);
        QCOMPARE(client->subs_tree()->horizontalHeader()->sectionSize(1), 120);

        // Growing the window grows the tabs and the table; the form keeps its size.
        const QSize table_before = client->subs_tree()->size();
        const QRect field_before = client->service_entry()->geometry();
        root->resize(1400, 900);
        QTRY_COMPARE(tabs->geometry(), QRect(12, 12, 1400 - 24, 900 - 24));
        QTRY_VERIFY(client->subs_tree()->width() > table_before.width());
        QVERIFY(client->subs_tree()->height() > table_before.height());
        QCOMPARE(client->service_entry()->size(), field_before.size());
        QCOMPARE(client->service_entry()->y(), field_before.y());
        QCOMPARE(client->service_entry()->x() - field_before.x(), (1400 - 1020) / 2);
        // Starting writes nothing.
        QCOMPARE(scratch->data_bytes(), before);
    }
};

OSKAVIN_TEST_MAIN(SubscriptionsTest)
#include "test_subscriptions.moc"
