/*
 * Checks that Qt's own texts, as the program shows them or exposes them to assistive technology,
 * read Vietnamese once install_qt_translation has run. Those texts are message box buttons and the
 * details toggle, standard context menus, scroll bar menus, and everything a screen reader can ask
 * for. initTestCase installs the translation and builds one shared client on a scratch file with
 * one log entry. Most slots use that client; the heavier slots build their own window and client.
 * RecordingTranslator is installed over the real translation to note each text Qt requests, and
 * read_aloud walks the accessibility tree so that those requests happen.
 */
#include "app/desktop/qt_translation.h"
#include "reminder/break_alert.h"
#include "support/client_options.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTranslator>

#include <memory>

using namespace oskavin;
using namespace oskavin::test;

namespace {

// The texts of a menu's items, without their shortcuts and separators.
QStringList item_texts(QMenu *menu)
{
    QStringList texts;
    // Qt puts an item's shortcut after a tab in its text, so only the part before the first tab is
    // kept.
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

// Notes each text Qt asks to be translated, and whether the program's
// translation has it.
class RecordingTranslator : public QTranslator {
public:
    // real_ is not owned; the real translator must outlive the recorder.
    explicit RecordingTranslator(const QTranslator *real) : real_(real) {}
    // Nothing is ever loaded into this translator, so isEmpty is overridden to present it as
    // holding texts.
    bool isEmpty() const override { return false; }
    // Each request is noted together with whether the real translation returns a non-empty text
    // for it. Returning an empty string makes Qt go on to the next installed translator, so what
    // the screen shows is unchanged.
    QString translate(const char *context, const char *source, const char *disambiguation, int n) const override
    {
        // Requests with no context or an empty source have nothing to look up, and are skipped.
        if (context && source && *source)
            asked.insert({QByteArray(context), QByteArray(source)},
                         !real_->translate(context, source, disambiguation, n).isEmpty());
        return {};
    }
    // Keyed by context and source text; a repeated request overwrites its own entry. It is mutable
    // because translate is const.
    mutable QMap<QPair<QByteArray, QByteArray>, bool> asked;

private:
    const QTranslator *real_;
};

// Reads a widget and all within it as a screen reader does: names,
// descriptions, values, help, and each action's name, description and keys.
void read_aloud(QAccessibleInterface *iface, int depth = 0)
{
    // The depth cap of 12 and the cap of 60 children per node keep the walk bounded over large
    // trees.
    if (!iface || depth > 12)
        return;
    // The results are discarded: asking for them is what makes Qt request each text from the
    // translators.
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help,
                                QAccessible::Accelerator})
        (void)iface->text(t);
    // Action names and descriptions are Qt's own accessibility texts; this is how a name such as
    // Press reaches the recorder.
    if (QAccessibleActionInterface *actions = iface->actionInterface())
        for (const QString &action : actions->actionNames()) {
            (void)actions->localizedActionName(action);
            (void)actions->localizedActionDescription(action);
            (void)actions->keyBindingsForAction(action);
        }
    for (int i = 0, n = std::min(iface->childCount(), 60); i < n; ++i)
        read_aloud(iface->child(i), depth + 1);
}

// Entry point for a widget: walks from its accessible interface and does nothing for null.
void read_aloud(QWidget *widget)
{
    if (widget)
        read_aloud(QAccessible::queryAccessibleInterface(widget));
}

} // namespace

// Qt's own texts the program shows read Vietnamese once the program's
// translation is installed, as its start installs it.
class QtTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The translation goes in before any widget exists, as at the program's start, so every text
    // built afterwards is translated. The one log entry gives the log tab's text area some
    // content.
    void initTestCase()
    {
        QVERIFY(install_qt_translation(*QCoreApplication::instance()));
        scratch.write_accepted(R"("logs": [{"time": "2026-12-01 08:00:00", "action": "Dừng bộ đếm nghỉ giải lao"}])");
        client = std::make_unique<OskavinClient>(&root, client_options(scratch));
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
    }

    // The service field is emptied, so pressing add (found by its Vietnamese label) raises a box.
    // A 5 ms timer runs inside the box's modal loop, records the first button's text and clicks
    // it; without the timer, click() would not return.
    void a_message_box_button_reads_vietnamese()
    {
        service_entry(client->root)->clear();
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

    // A failed save's box carries the system's reason behind Qt's toggle,
    // which reads Vietnamese both ways.
    void the_details_toggle_reads_vietnamese()
    {
        // A separate scratch and client, so making this data file read-only cannot affect the
        // shared one.
        Scratch failing;
        failing.write_accepted();
        // A file with no write permission at all is not replaced, by root either.
        QVERIFY(QFile::setPermissions(failing.data_path(), QFile::ReadOwner));
        QWidget window;
        OskavinClient program(&window, client_options(failing));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A valid service and expiry let add go through to the save, which fails on the file that
        // cannot be written.
        service_entry(program.root)->setText(QStringLiteral("A"));
        expiry_entry(program.root)->setText(QStringLiteral("2027-1-1"));

        QString title;
        QString details;
        QStringList toggle_texts;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            title = box->windowTitle();
            details = box->detailedText();
            QAbstractButton *close = nullptr;
            // Each ActionRole button is treated as the details toggle. Its text and accessible
            // name are read, it is clicked, and both are read again, which gives the show, show,
            // hide, hide list checked below. The last button with any other role closes the box
            // after the toggles.
            for (QAbstractButton *button : box->buttons()) {
                if (box->buttonRole(button) != QMessageBox::ActionRole) {
                    close = button;
                    continue;
                }
                const auto read = [&toggle_texts, button] {
                    toggle_texts << button->text()
                                 << QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
                };
                read();
                button->click();
                read();
            }
            if (close)
                close->click();
        });
        poll.start();
        add_button(program.root)->click();
        QTRY_COMPARE(title, QStringLiteral(u"Không lưu được"));
        // The reason at the end of the details comes from the system and stays in English.
        QVERIFY2(details.endsWith(QStringLiteral(": Permission denied")), qPrintable(details));
        const QString show = QStringLiteral(u"Hiện chi tiết...");
        const QString hide = QStringLiteral(u"Ẩn chi tiết...");
        QCOMPARE(toggle_texts, (QStringList{show, show, hide, hide}));
        QFile::setPermissions(failing.data_path(), QFile::ReadOwner | QFile::WriteOwner);
    }

    void context_menus_read_vietnamese_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QStringList>("items");
        // Fields and editable areas offer the full edit menu; the read-only log area offers only
        // copy and select all. The ampersands mark keyboard accelerators and are part of the
        // compared texts.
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
            // The menus are built directly rather than opened, and compared by item text. The log
            // area is the only text area on the tab at index 2.
            if (widget == u"field"_qs) {
                service_entry(client->root)->setText(QStringLiteral(u"Gói"));
                service_entry(client->root)->selectAll();
                return service_entry(client->root)->createStandardContextMenu();
            }
            if (widget == u"log"_qs)
                return tab_page(client->root, 2)->findChild<QPlainTextEdit *>()->createStandardContextMenu();
            return editable_text.createStandardContextMenu();
        };
        // createStandardContextMenu gives the caller ownership of the menu, so the unique_ptr
        // deletes it.
        const std::unique_ptr<QMenu> menu(menu_of());
        QCOMPARE(item_texts(menu.get()), items);
    }

    // Every item of the scroll bars' menus is translated: none reads as it
    // does without the translation.
    void scroll_bar_menus_read_vietnamese()
    {
        QScrollBar *bar = tab_page(client->root, 2)->findChild<QPlainTextEdit *>()->verticalScrollBar();
        // The right click is sent synchronously, and the bar runs its menu in its own loop. A
        // single-shot timer queued before the event therefore fires inside that loop, reads the
        // menu and closes it. When sendEvent returns, read holds the texts.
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
        // Removing the translator for one reading gives the untranslated texts to compare item by
        // item. It goes back in before any check can end the slot early.
        QTranslator *translator = QCoreApplication::instance()->findChild<QTranslator *>();
        QVERIFY(translator);
        QCoreApplication::removeTranslator(translator);
        const QStringList english = texts();
        QCoreApplication::installTranslator(translator);
        QCOMPARE(english.size(), vietnamese.size());
        QVERIFY(english.contains(QStringLiteral("Scroll here")));
        // Each item must differ from its English form; an untranslated item would read the same.
        for (qsizetype i = 0; i < english.size(); ++i)
            QVERIFY2(english[i] != vietnamese[i], qPrintable(english[i]));
    }

    // Every text the program asks Qt's translation for while each screen,
    // tab, box, menu and alert is up, and while assistive technology reads
    // them all, has a Vietnamese one: the tab bar's scroll buttons, the
    // names of the actions a screen reader offers, and the rest.
    void every_qt_text_shown_or_spoken_is_translated()
    {
        // The recorder is installed after the real translator, so Qt asks the recorder first. The
        // scope guard removes it however the slot ends.
        const QTranslator *real = QCoreApplication::instance()->findChild<QTranslator *>();
        QVERIFY(real);
        RecordingTranslator recorder(real);
        QCoreApplication::installTranslator(&recorder);
        const auto uninstall = qScopeGuard([&recorder] { QCoreApplication::removeTranslator(&recorder); });

        // This scratch gets no accepted agreement, so the agreement screen comes first.
        Scratch first;
        QWidget window;
        OskavinClient program(&window, client_options(first));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        read_aloud(&window);
        // Each box is read while it is up, then closed.
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box && box->isVisible()) {
                read_aloud(box);
                box->buttons().first()->click();
            }
        });
        poll.start();
        // Accepting before ticking the box raises a box, which the timer reads and closes; after
        // ticking, accepting goes on to the tabs.
        accept_button(program.root)->click();
        window.findChild<QCheckBox *>()->setChecked(true);
        accept_button(program.root)->click();
        QVERIFY(tabs(program.root));
        // The tab bar's scroll buttons are in the tree a screen reader
        // reads, shown or not.
        for (int i = 0; i < tabs(program.root)->count(); ++i) {
            tabs(program.root)->setCurrentIndex(i);
            QCoreApplication::processEvents();
            read_aloud(&window);
        }
        // Each field's and text area's standard menu is built, read and deleted, so the texts of
        // its items are requested too.
        for (QWidget *w : window.findChildren<QWidget *>()) {
            QMenu *menu = nullptr;
            if (auto *field = qobject_cast<QLineEdit *>(w))
                menu = field->createStandardContextMenu();
            else if (auto *area = qobject_cast<QPlainTextEdit *>(w))
                menu = area->createStandardContextMenu();
            if (menu) {
                read_aloud(menu);
                delete menu;
            }
        }
        // Add with empty fields raises one more box for the timer. The timer then stops, before
        // the countdown starts.
        add_button(program.root)->click();
        poll.stop();
        // The one-minute countdown must end, and its alert appear, within the 20-second waits.
        minutes_entry(program.root)->setText(QStringLiteral("1"));
        timer_button(program.root)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!timer_running(program.root), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<BreakAlert *>(), 20000);
        read_aloud(window.findChild<BreakAlert *>());

        // These two keys show that the recorder saw the tab bar's scroll buttons and a screen
        // reader's action names, so an empty untranslated list below is not vacuous.
        QVERIFY(recorder.asked.contains({"QTabBar", "Scroll Left"}));
        QVERIFY(recorder.asked.contains({"QAccessibleActionInterface", "Press"}));
        QStringList untranslated;
        // Each text requested without a translation is listed as "context / source" in the failure
        // message.
        for (auto it = recorder.asked.cbegin(); it != recorder.asked.cend(); ++it)
            if (!it.value())
                untranslated << QString::fromUtf8(it.key().first + " / " + it.key().second);
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QStringLiteral("; "))));
        QStringList scroll_names;
        // The tab bar's two scroll buttons carry translated accessible names; sorting makes the
        // comparison independent of their order.
        for (auto *button : tabs(program.root)->tabBar()->findChildren<QToolButton *>())
            scroll_names << button->accessibleName();
        scroll_names.sort();
        QCOMPARE(scroll_names, (QStringList{QStringLiteral(u"Cuộn sang phải"), QStringLiteral(u"Cuộn sang trái")}));
    }

    void cleanupTestCase()
    {
        client.reset();
    }

private:
    Scratch scratch;
    QWidget root;
    // Declared last, so the client is destroyed before the root widget it is built on and the
    // scratch folder that holds its data.
    std::unique_ptr<OskavinClient> client;
};

OSKAVIN_TEST_MAIN(QtTextsTest)
#include "test_qt_texts.moc"
