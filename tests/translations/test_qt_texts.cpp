#include "app/qt_translation.h"
#include "support/gui_helpers.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTranslator>

#include <memory>

using namespace oskavin;
using namespace oskavin::test;

namespace {

// The texts of a menu's items, without their shortcuts and separators.
QStringList item_texts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

} // namespace

// Qt's own texts the program shows read Vietnamese once the program's
// translation is installed, as its start installs it.
class QtTextsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(install_qt_translation(*QCoreApplication::instance()));
        scratch.write_accepted(R"("logs": [{"time": "2026-12-01 08:00:00", "action": "Dừng bộ đếm nghỉ giải lao"}])");
        client = std::make_unique<OskavinClient>(&root, scratch.options());
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
    }

    void a_message_box_button_reads_vietnamese()
    {
        client->service_entry()->clear();
        const auto add = find_button(&root, QStringLiteral(u"Thêm gói"));
        QVERIFY(add);
        QString button;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, [&button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->buttons().isEmpty())
                return;
            button = box->buttons().first()->text();
            box->buttons().first()->click();
        });
        poll.start();
        add->click();
        // The program's own button: Qt's OK would read "Đồng ý", as if the
        // box asked for consent.
        QCOMPARE(button, QStringLiteral(u"Đóng"));
    }

    void context_menus_read_vietnamese_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QStringList>("items");
        const QStringList editable = {u"&Hoàn tác"_qs, u"&Làm lại"_qs, u"&Cắt"_qs, u"&Sao chép"_qs,
                                      u"&Dán"_qs, u"Xóa"_qs, u"Chọn tất cả"_qs};
        QTest::newRow("a field") << u"field"_qs << editable;
        QTest::newRow("the log's text area") << u"log"_qs << QStringList{u"&Sao chép"_qs, u"Chọn tất cả"_qs};
        QTest::newRow("an editable text area") << u"editable text"_qs << editable;
    }

    void context_menus_read_vietnamese()
    {
        QFETCH(QString, widget);
        QFETCH(QStringList, items);
        QPlainTextEdit editable_text(QStringLiteral(u"chữ"));
        const auto menu_of = [&]() -> QMenu * {
            if (widget == u"field"_qs) {
                client->service_entry()->setText(QStringLiteral(u"Gói"));
                client->service_entry()->selectAll();
                return client->service_entry()->createStandardContextMenu();
            }
            if (widget == u"log"_qs)
                return client->tabs()->widget(2)->findChild<QPlainTextEdit *>()->createStandardContextMenu();
            return editable_text.createStandardContextMenu();
        };
        const std::unique_ptr<QMenu> menu(menu_of());
        QCOMPARE(item_texts(menu.get()), items);
    }

    // Every item of the scroll bars' menus is translated: none reads as it
    // does without the translation.
    void scroll_bar_menus_read_vietnamese()
    {
        QScrollBar *bar = client->tabs()->widget(2)->findChild<QPlainTextEdit *>()->verticalScrollBar();
        const auto texts = [bar] {
            // The menu the bar opens on a right click, read and closed.
            QStringList read;
            QTimer::singleShot(50, [&read] {
                if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                    read = item_texts(menu);
                    menu->close();
                }
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), bar->mapToGlobal(QPoint(2, 2)));
            QCoreApplication::sendEvent(bar, &event);
            return read;
        };
        const QStringList vietnamese = texts();
        QVERIFY(vietnamese.contains(QStringLiteral(u"Cuộn đến đây")));
        QTranslator *translator = QCoreApplication::instance()->findChild<QTranslator *>();
        QVERIFY(translator);
        QCoreApplication::removeTranslator(translator);
        const QStringList english = texts();
        QCoreApplication::installTranslator(translator);
        QCOMPARE(english.size(), vietnamese.size());
        QVERIFY(english.contains(QStringLiteral("Scroll here")));
        for (qsizetype i = 0; i < english.size(); ++i)
            QVERIFY2(english[i] != vietnamese[i], qPrintable(english[i]));
    }

    void cleanupTestCase()
    {
        client.reset();
    }

private:
    Scratch scratch;
    QWidget root;
    std::unique_ptr<OskavinClient> client;
};

OSKAVIN_TEST_MAIN(QtTextsTest)
#include "test_qt_texts.moc"
