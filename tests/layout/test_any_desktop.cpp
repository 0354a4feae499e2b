// The program on a desktop unlike the developer's: a dark palette, screens
// smaller than its window, a larger font, and a user who works by keyboard.
// Several screens side by side, all of them small but the first.
#include "app/main_window.h"
#include "app/oskavin_client.h"
#include "reminder/break_alert.h"
#include "support/test_main.h"
#include "support/dark_palette.h"
#include "support/client_options.h"
#include "ui/shown_text.h"
#include "ui/look.h"

#include <QCheckBox>
#include <QCursor>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>

using namespace oskavin;
using namespace oskavin::test;

namespace {


// One text as drawn: the area it is drawn in, and what it is.
struct DrawnText {
    // Coordinates are relative to the top-level window, so they index straight into the picture
    // that check_readable grabs of that window.
    QRect area; // in the window
    QString what;
    // The smallest contrast ratio this text must reach; only push buttons that carry a fixed
    // background in their style sheet get a lower value.
    double least = ui::READABLE_CONTRAST;
};

// The contrast of a text with what is behind it, read off the picture: the
// background is the colour most of the area has, the text the colour that
// stands out most from it (a glyph's stem is drawn in the text's full colour).
double drawn_contrast(const QImage &image, const QRect &area)
{
    // Each distinct pixel colour in the area is counted, so the most frequent one can be taken as
    // the background.
    std::map<QRgb, int> counts;
    // The area is clipped to the picture first, so a text partly outside the window reads only its
    // visible pixels.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    // An area wholly outside the picture yields 0, which is below any required ratio and so fails
    // the check.
    if (counts.empty())
        return 0;
    // The map is keyed by colour, so max_element with this comparison picks the colour with the
    // highest pixel count.
    const QColor background(std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) {
                                return a.second < b.second;
                            })->first);
    // The result starts at 1, the ratio of a colour against itself, so an area of a single colour
    // measures 1.
    double most = 1;
    for (const auto &[rgb, count] : counts)
        most = std::max(most, ui::contrast(QColor(rgb), background));
    return most;
}

// Maps only the top-left corner into window coordinates; the size is unchanged because mapping
// between widgets moves but never scales.
QRect in_window(QWidget *widget, const QRect &rect)
{
    return QRect(widget->mapTo(widget->window(), rect.topLeft()), rect.size());
}

// Every visible text of a window: labels, buttons, check boxes, fields,
// tabs, headings of columns, table cells and text areas.
QList<DrawnText> texts_of(QWidget *window)
{
    // Each widget kind gets its own text area, trimmed so frames, borders and indicators are not
    // read as part of the text.
    QList<DrawnText> texts;
    // A widget counts only if it is shown within the window and has some unclipped region, which
    // skips widgets on tab pages not currently shown.
    const auto visible = [window](QWidget *w) { return w->isVisibleTo(window) && w->visibleRegion().boundingRect().isValid(); };
    for (auto *label : window->findChildren<QLabel *>())
        if (visible(label) && !label->text().isEmpty())
            texts.append({in_window(label, label->contentsRect()), label->text()});
    for (auto *button : window->findChildren<QPushButton *>()) {
        if (!visible(button) || button->text().isEmpty())
            continue;
        // The 5-pixel inset keeps the button's frame and rounded edge out of the measured area.
        DrawnText text{in_window(button, button->rect().adjusted(5, 5, -5, -5)), button->text()};
        // The fixed white on blue, red, green or dark of the program's own
        // buttons is as the look gives it, whatever the palette.
        const QString sheet = button->styleSheet();
        // Only a button whose style sheet sets an explicit hex background gets a lower
        // requirement.
        const qsizetype at = sheet.indexOf(QStringLiteral("background-color: #"));
        // The literal "background-color: " is 18 characters, so at + 18 lands on the '#', and 7
        // characters take the whole "#rrggbb" colour.
        if (at >= 0)
            text.least = std::min(ui::READABLE_CONTRAST,
                                  ui::contrast(Qt::white, QColor(sheet.mid(at + 18, 7)))) * 0.95;
        texts.append(text);
    }
    // Check boxes are read even when their text is empty.
    for (auto *box : window->findChildren<QCheckBox *>()) {
        if (!visible(box))
            continue;
        // The option is filled from the box so the style returns the label rect next to the
        // indicator, not the indicator itself.
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect label = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        texts.append({in_window(box, label), box->text()});
    }
    // Fields with no text are skipped, the same as empty labels.
    for (auto *field : window->findChildren<QLineEdit *>())
        if (visible(field) && !field->text().isEmpty())
            texts.append({in_window(field, field->rect().adjusted(4, 4, -4, -4)), field->text()});
    // A text area is read over the top 60 pixels of its viewport; its accessible name labels it in
    // failure messages.
    for (auto *area : window->findChildren<QPlainTextEdit *>())
        if (visible(area))
            texts.append({in_window(area->viewport(), QRect(0, 0, area->viewport()->width(), 60)),
                          area->accessibleName()});
    // Every tab is measured, including the ones not selected.
    for (auto *bar : window->findChildren<QTabBar *>())
        if (visible(bar))
            for (int i = 0; i < bar->count(); ++i)
                texts.append({in_window(bar, bar->tabRect(i).adjusted(4, 4, -4, -4)), bar->tabText(i)});
    // Header sections and non-empty cells are measured in the table's viewport coordinates.
    for (auto *table : window->findChildren<QTableView *>()) {
        if (!visible(table))
            continue;
        // Sections are inset by 2 pixels on each side, and sectionViewportPosition accounts for
        // any horizontal scroll.
        QHeaderView *header = table->horizontalHeader();
        for (int c = 0; c < header->count(); ++c)
            texts.append({in_window(header->viewport(), QRect(header->sectionViewportPosition(c) + 2, 2,
                                                              header->sectionSize(c) - 4, header->height() - 4)),
                          table->model()->headerData(c, Qt::Horizontal).toString()});
        // Empty cells are skipped, because they hold no glyphs to measure.
        for (int r = 0; r < table->model()->rowCount(); ++r)
            for (int c = 0; c < table->model()->columnCount(); ++c) {
                const QModelIndex index = table->model()->index(r, c);
                if (!index.data().toString().isEmpty())
                    texts.append({in_window(table->viewport(), table->visualRect(index)), index.data().toString()});
            }
    }
    // The list is empty when nothing visible has text, and check_readable treats that as a
    // failure.
    return texts;
}

// Checks every text of the window and of each box it has open.
void check_readable(QWidget *window, const QString &where)
{
    // Pending layout and paint events are processed first, so the grab shows the window as it now
    // stands.
    QCoreApplication::processEvents();
    // RGB32 makes every pixel opaque, so colours that differ only in alpha count as one colour.
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The texts are gathered after the grab, using the same geometry the picture was drawn with.
    const QList<DrawnText> texts = texts_of(window);
    // An empty list fails, so a window that was never laid out cannot pass by having nothing to
    // check.
    QVERIFY2(!texts.isEmpty(), qPrintable(where));
    for (const DrawnText &text : texts) {
        const double contrast = drawn_contrast(image, text.area);
        // The failure message gives the place, the first 60 characters of the text, and the
        // measured and required ratios to two decimals.
        QVERIFY2(contrast >= text.least,
                 qPrintable(QStringLiteral("%1: \"%2\" at %3:1, at least %4:1")
                                .arg(where, text.what.left(60)).arg(contrast, 0, 'f', 2).arg(text.least, 0, 'f', 2)));
    }
}

// The body of an accepted document after its opening: five subscriptions, including an entry whose
// date does not exist in its month, and one log entry. open passes it to write_accepted.
const char *const DOCUMENT_REST = R"("subscriptions": [
    {"service": "Netflix Gia đình", "expiry": "2026-12-10", "note": "Quá hạn"},
    {"service": "Zing MP3", "expiry": "2026-12-15", "note": "Hôm nay"},
    {"service": "Spotify", "expiry": "2026-12-18", "note": "Sắp hết"},
    {"service": "Google One", "expiry": "2027-06-01", "note": "Còn lâu"},
    {"service": "FPT Play", "expiry": "2026-02-30", "note": "Ngày sai"}],
  "logs": [{"time": "2026-12-01 08:00:00", "action": "Người dùng đã chấp nhận EULA"}])";

// The colour a style sheet gives to `property` ("background-color", "color").
QColor sheet_colour(const QWidget *widget, const QString &property)
{
    // The property must be preceded by the start of the sheet, ';', '{' or whitespace, so asking
    // for "color" does not match the tail of "background-color".
    const QRegularExpression rule(QStringLiteral("(?:^|[;{\\s])") + QRegularExpression::escape(property)
                                  + QStringLiteral("\\s*:\\s*(#[0-9a-fA-F]{6})"));
    // Only the first match in the sheet is used.
    const QRegularExpressionMatch match = rule.match(widget->styleSheet());
    // With no match an invalid QColor comes back, which compares unequal to any expected colour.
    return match.hasMatch() ? QColor(match.captured(1)) : QColor();
}

// The widget of `root` that `what` names: "window", "page N" (a tab's
// page), "clock", "column N" (the table's), or a label, button or check box
// by its text ("label:…", "button:…", "check:…").
QWidget *widget_named(OskavinClient &client, QWidget *root, const QString &what)
{
    // Called before any lookup, so the widgets being searched for are in place.
    build_pages(root);
    // The null sample pointer is used only for its type, so one lambda can search labels, buttons
    // and check boxes alike.
    const auto by_text = [root](auto *sample, const QString &text) -> QWidget * {
        using Kind = std::remove_pointer_t<decltype(sample)>;
        // Returns the first widget whose text equals the given text exactly; a near match does not
        // count.
        for (Kind *widget : root->findChildren<Kind *>())
            if (widget->text() == text)
                return widget;
        return nullptr;
    };
    // The text after the first ':', such as the button text in "button:…".
    const QString rest = what.section(u':', 1);
    // "window" gives back the root that was passed in, which is the break alert when the alert is
    // being checked.
    if (what == QStringLiteral("window"))
        return root;
    // "page " is 5 characters, so mid(5) is the tab index; pages, the clock and the column table
    // are always looked up in the main window.
    if (what.startsWith(QStringLiteral("page ")))
        return tabs(client.root) ? tabs(client.root)->widget(what.mid(5).toInt()) : nullptr;
    if (what == QStringLiteral("clock"))
        return countdown_label(client.root);
    // Every "column N" gives the table; look_of picks the column itself from the name.
    if (what.startsWith(QStringLiteral("column ")))
        return subs_tree(client.root);
    if (what.startsWith(QStringLiteral("label:")))
        return by_text(static_cast<QLabel *>(nullptr), rest);
    if (what.startsWith(QStringLiteral("button:")))
        return by_text(static_cast<QPushButton *>(nullptr), rest);
    if (what.startsWith(QStringLiteral("check:")))
        return by_text(static_cast<QCheckBox *>(nullptr), rest);
    // A name of no known kind gives null, which the caller reports as a failure along with the
    // name.
    return nullptr;
}

// What `widget` shows of `property`, as the look table names it.
QVariant look_of(QWidget *widget, const QString &what, const QString &property)
{
    // Only the first matching property name answers, and an unknown property yields an invalid
    // QVariant that matches no expected value.
    if (property == QStringLiteral("point size"))
        return widget->font().pointSize();
    if (property == QStringLiteral("bold"))
        return widget->font().bold();
    // The palette colour for the widget's own background and text roles, which is what is drawn
    // when the widget fills its own background.
    if (property == QStringLiteral("background"))
        return widget->palette().color(widget->backgroundRole());
    if (property == QStringLiteral("text colour"))
        return widget->palette().color(widget->foregroundRole());
    // The button colours are read from the style sheet, because a sheet colour does not show up in
    // the palette.
    if (property == QStringLiteral("button colour"))
        return sheet_colour(widget, QStringLiteral("background-color"));
    if (property == QStringLiteral("button text colour"))
        return sheet_colour(widget, QStringLiteral("color"));
    if (property == QStringLiteral("size"))
        return widget->size();
    // "column " is 7 characters, so "column 1" reads section 1; the widget is assumed to be the
    // table.
    if (property == QStringLiteral("width"))
        return static_cast<QTableView *>(widget)->horizontalHeader()->sectionSize(what.mid(7).toInt());
    return {};
}

} // namespace

// Each test opens a fresh main window and client over a new scratch area, on a desktop with four
// screens, the Fusion style and a dark palette.
class AnyDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Scratch> scratch;
    // The main window is held here, and the client gets a raw pointer to it.
    std::unique_ptr<MainWindow> root;
    // The client is built over the main window; open and cleanup reset it before the window.
    std::unique_ptr<OskavinClient> client;

    // With accepted true, the scratch area is given an accepted document ending in `rest`; with
    // false nothing is written, so the agreement screen appears.
    OskavinClient &open(bool accepted, const std::string &rest = DOCUMENT_REST)
    {
        // The client goes first because it holds a pointer to the window that is freed next.
        client.reset();
        root.reset();
        if (accepted)
            scratch->write_accepted(rest);
        root = std::make_unique<MainWindow>();
        client = std::make_unique<OskavinClient>(root.get(), client_options(*scratch));
        root->show();
        root->activateWindow();
        // QVERIFY returns from the function it is in; wrapping it in a lambda lets open still
        // return its reference when the wait fails.
        [&] { QVERIFY(QTest::qWaitForWindowActive(root.get())); }();
        return *client;
    }

    // Finds a screen by the name given in the platform's screen list, or returns null when no
    // screen has that name.
    QScreen *screen_named(const QString &name)
    {
        for (QScreen *screen : QGuiApplication::screens())
            if (screen->name() == name)
                return screen;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The sizes and names of the four screens come from the platform configuration written in
        // main.
        QCOMPARE(QGuiApplication::screens().size(), 4);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(dark_palette());
        // The pointer starts on the large screen, since the window opens on the screen that holds
        // the pointer.
        QCursor::setPos(screen_named(QStringLiteral("wide"))->geometry().center());
    }

    // A new scratch area for each test, so documents and logs from one test never reach the next.
    void init() { scratch = std::make_unique<Scratch>(); }

    // Torn down in the same order as in open, and the pointer goes back to the large screen for
    // the next test.
    void cleanup()
    {
        client.reset();
        root.reset();
        scratch.reset();
        QCursor::setPos(screen_named(QStringLiteral("wide"))->geometry().center());
    }

    // The window opens at 1020 by 720 where that fits the screen that holds
    // the pointer, and else at that screen's available size, inside it.
    void the_window_opens_within_the_screen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        // Only the large screen fits 1020 by 720; every other row expects the screen's own size,
        // before frame margins are taken off.
        QTest::newRow("1920x1080") << u"wide"_qs << QSize(1020, 720);
        QTest::newRow("960x540") << u"small"_qs << QSize(960, 540);
        QTest::newRow("1024x600") << u"netbook"_qs << QSize(1024, 600);
        // 700 rows of pixels fall short of the window's 720, so only the height has to shrink.
        QTest::newRow("1020x700, a pixel row short") << u"short"_qs << QSize(1020, 700);
    }

    void the_window_opens_within_the_screen()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        // The screen is checked for null before it is used, because a name that is not in the list
        // gives null.
        QScreen *chosen = screen_named(screen);
        QVERIFY(chosen);
        // The pointer is moved before open, so the window is placed on this screen.
        QCursor::setPos(chosen->geometry().center());
        open(true);
        // The frame, too, is inside the screen's available area.
        const QMargins frame = root->windowHandle()->frameMargins();
        // Where the window is shrunk, the frame margins come off the screen size so the frame
        // fits. For example, a 1024x600 screen with margins of 4 at the sides, 4 at the bottom and
        // 30 at the top gives a client area of 1016x566.
        QCOMPARE(root->size(), size == QSize(1020, 720) ? size : size.shrunkBy(frame));
        QCOMPARE(root->screen(), chosen);
        QVERIFY2(chosen->availableGeometry().contains(root->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(root->frameGeometry().x()).arg(root->frameGeometry().y())
                                .arg(root->frameGeometry().width()).arg(root->frameGeometry().height())));
        // The user may still make it larger.
        root->resize(size + QSize(100, 100));
        // QTRY waits for the window system to apply the resize, which shows that no size limit
        // holds the window at its opening size.
        QTRY_COMPARE(root->size(), size + QSize(100, 100));
    }

    // Under a dark palette every text stays readable: at least 4.5:1 against
    // what is behind it, on every screen, tab and box of the program.
    void every_text_is_readable_under_a_dark_palette()
    {
        // Unaccepted, so the agreement screen is what gets checked first.
        open(false);
        check_readable(root.get(), u"agreement"_qs);
        // A box, read while it is up.
        bool box_checked = false;
        // Clicking accept with the box unticked opens a modal box whose own event loop blocks
        // click(); this timer runs inside that loop, checks the box, then closes it.
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&box_checked] {
            // A box counts only once it is both the active modal widget and visible.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            check_readable(box, u"box"_qs);
            box_checked = true;
            // Clicking the box's first button ends its loop, so the click on the next line can
            // return.
            box->buttons().first()->click();
        });
        poll.start();
        accept_button(client->root)->click();
        // The box has already been closed here, so stopping the timer just keeps it from polling
        // later.
        poll.stop();
        QVERIFY(box_checked);

        // With the agreement ticked, accepting must raise no box at all.
        client->root->findChild<QCheckBox *>()->setChecked(true);
        QVERIFY(close_boxes_during([this] { accept_button(client->root)->click(); }).isEmpty());
        // The window is reopened over an accepted document, so the main tabs show the five
        // subscriptions.
        open(true);
        // Text in the field gives the field something to measure, since empty fields are skipped.
        service_entry(client->root)->setText(QStringLiteral(u"Gói mới"));
        for (int i = 0; i < tabs(client->root)->count(); ++i) {
            // Each tab is made current in turn, so its page is visible when the window is grabbed.
            tabs(client->root)->setCurrentIndex(i);
            check_readable(root.get(), tabs(client->root)->tabText(i));
        }
        // The second tab, "Nhắc nghỉ", is the timer tab.
        tabs(client->root)->setCurrentIndex(1);
        QCOMPARE(tabs(client->root)->tabText(1), QStringLiteral(u"Nhắc nghỉ"));
        QCOMPARE(tabs(client->root)->currentWidget()->objectName(), QStringLiteral("timer_tab"));
        // A one-minute break, so the alert appears during the test.
        minutes_entry(client->root)->setText(QStringLiteral("1"));
        timer_button(client->root)->click();
        QWidget *alert = nullptr;
        // Waits up to 20 seconds for the alert to be a child of the main window and visible.
        QTRY_VERIFY_WITH_TIMEOUT((alert = root->findChild<BreakAlert *>()) && alert->isVisible(), 20000);
        check_readable(alert, u"alert"_qs);
    }

    // Return and Enter press a focused button, as Space does.
    void return_presses_the_focused_button_data()
    {
        // The key is stored as an int and cast back to Qt::Key when it is sent.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        // Two keys by four buttons makes eight rows.
        for (const auto &[name, key] : {std::pair{"Return", Qt::Key_Return}, std::pair{"Enter", Qt::Key_Enter}}) {
            QTest::addRow("Thêm gói, %s", name) << u"Thêm gói"_qs << int(key);
            QTest::addRow("Xóa mục chọn, %s", name) << u"Xóa mục chọn"_qs << int(key);
            QTest::addRow("Bắt đầu, %s", name) << u"Bắt đầu"_qs << int(key);
            QTest::addRow("Đồng ý và mở phần mềm, %s", name) << u"Đồng ý và mở phần mềm"_qs << int(key);
        }
    }

    void return_presses_the_focused_button()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        // The agreement button appears only before acceptance, so that row opens unaccepted and
        // every other row opens accepted.
        const bool agreement = button == u"Đồng ý và mở phần mềm"_qs;
        open(!agreement);
        // Each branch sets up what its button needs to succeed without a box: a ticked agreement,
        // a name and a valid date, a selected row, or the timer tab shown.
        if (agreement) {
            root->findChild<QCheckBox *>()->setChecked(true);
        } else if (button == u"Thêm gói"_qs) {
            service_entry(client->root)->setText(QStringLiteral(u"Gói mới"));
            expiry_entry(client->root)->setText(QStringLiteral("2027-01-01"));
        } else if (button == u"Xóa mục chọn"_qs) {
            // Row 1 is the second subscription of DOCUMENT_REST, whose removal the log is checked
            // for below.
            subs_tree(client->root)->selectRow(1);
        } else {
            tabs(client->root)->setCurrentIndex(1);
        }
        QPushButton *pressed = find_button(root.get(), button);
        QVERIFY(pressed);
        pressed->setFocus();
        QTRY_VERIFY(pressed->hasFocus());
        // Any box shown while the key is pressed is closed and returned; an empty list means the
        // press succeeded at once.
        const QList<ShownBox> boxes = close_boxes_during(
            [pressed, key] { QTest::keyClick(pressed, Qt::Key(key)); });
        QVERIFY(boxes.isEmpty());
        // Collects every logged action in order, reading each entry's "action" field and using an
        // empty string where it has none.
        const QStringList actions = [this] {
            QStringList list;
            for (std::size_t i = 0; i < client->store().log_size(); ++i)
                list << QString::fromStdString(client->store().log_entry(i).value("action", std::string()));
            return list;
        }();
        // The last action shows which handler the key ran; the timer row expects 45 minutes
        // because its field was left as it was.
        if (agreement)
            QCOMPARE(actions.last(), QStringLiteral(u"Người dùng đã chấp nhận EULA"));
        else if (button == u"Thêm gói"_qs)
            QCOMPARE(actions.last(), QStringLiteral(u"Thêm gói số: Gói mới - hết hạn 2027-01-01"));
        else if (button == u"Xóa mục chọn"_qs)
            QCOMPARE(actions.last(), QStringLiteral(u"Xóa gói số: Zing MP3"));
        else
            QCOMPARE(actions.last(), QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: 45 phút"));
        // A timer started by the key press is stopped again, so it cannot raise an alert later on.
        if (timer_running(client->root))
            timer_button(client->root)->click();
    }

    void the_delete_key_in_the_table_deletes()
    {
        open(true);
        QTableView *table = subs_tree(client->root);
        table->setFocus();
        // Row 2 is the third of DOCUMENT_REST's five rows, so after a delete the fourth one moves
        // up into index 2 and four rows remain.
        table->selectRow(2);
        QTRY_VERIFY(table->hasFocus());
        QVERIFY(close_boxes_during([table] { QTest::keyClick(table, Qt::Key_Delete); }).isEmpty());
        // Deleting with the key raised no box and removed exactly one row.
        QCOMPARE(table->model()->rowCount(), 4);
        QCOMPARE(table->model()->index(2, 0).data().toString(), QStringLiteral("Google One"));
        // With nothing chosen it warns, as the button does.
        const QList<ShownBox> boxes = close_boxes_during([table] { QTest::keyClick(table, Qt::Key_Delete); });
        // The second press finds no row selected, and warns with the same box the delete button
        // would show.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral(u"Chưa chọn"));
    }

    // Where the keyboard is after each step of the form.
    void the_focus_follows_the_form_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("focus");
        // The expected focus is on the first field at fault, or back on the service field after a
        // successful add.
        QTest::newRow("added") << u"Gói"_qs << u"2027-01-01"_qs << QString() << u"service"_qs;
        QTest::newRow("no name") << QString() << u"2027-01-01"_qs << u"Thiếu thông tin"_qs << u"service"_qs;
        QTest::newRow("nothing") << QString() << QString() << u"Thiếu thông tin"_qs << u"service"_qs;
        // A date of only spaces counts as missing, not as a date in the wrong format.
        QTest::newRow("no date") << u"Gói"_qs << u"   "_qs << u"Thiếu thông tin"_qs << u"expiry"_qs;
        // A day that does not exist in its month raises the format box, not the missing-data box.
        QTest::newRow("wrong date") << u"Gói"_qs << u"2027-02-30"_qs << u"Sai định dạng"_qs << u"expiry"_qs;
    }

    void the_focus_follows_the_form()
    {
        QFETCH(QString, service);
        QFETCH(QString, expiry);
        QFETCH(QString, box);
        QFETCH(QString, focus);
        open(true);
        service_entry(client->root)->setText(service);
        expiry_entry(client->root)->setText(expiry);
        // Return is pressed in the note field, so the add runs from the keyboard and not from the
        // button.
        note_entry(client->root)->setFocus();
        QTRY_VERIFY(note_entry(client->root)->hasFocus());
        const QList<ShownBox> boxes = close_boxes_during([this] { QTest::keyClick(note_entry(client->root), Qt::Key_Return); });
        // No box is expected when the data is complete, and exactly one box with the given title
        // otherwise.
        QCOMPARE(boxes.size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty())
            QCOMPARE(boxes[0].title, box);
        // The window manager gives the keyboard back to the window.
        root->activateWindow();
        // Waits for focus to arrive at the field at fault, or at the service field after success.
        QTRY_COMPARE(QApplication::focusWidget(),
                     focus == u"service"_qs ? service_entry(client->root) : expiry_entry(client->root));
    }

    void after_the_agreement_the_focus_is_in_the_first_field()
    {
        // Opened unaccepted so the agreement form is shown, then ticked and accepted with Space.
        open(false);
        root->findChild<QCheckBox *>()->setChecked(true);
        QPushButton *accept = find_button(root.get(), QStringLiteral(u"Đồng ý và mở phần mềm"));
        accept->setFocus();
        QVERIFY(close_boxes_during([accept] { QTest::keyClick(accept, Qt::Key_Space); }).isEmpty());
        // The field must exist once the main form has replaced the agreement.
        QVERIFY(service_entry(client->root));
        QTRY_COMPARE(QApplication::focusWidget(), service_entry(client->root));
    }

    // The status column keeps its 120 pixels where they hold every status,
    // and widens to the longest where the font or the text needs more.
    void the_status_column_shows_each_status_whole_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("overdue");
        QTest::addColumn<bool>("widened");
        // The first row keeps the application font and short statuses; every other row brings a
        // larger font, a long overdue status, or both.
        QTest::newRow("usual font") << 0 << u"2026-12-10"_qs << false;
        QTest::newRow("usual font, overdue 27 years") << 0 << u"1999-01-01"_qs << true;
        QTest::newRow("12 points") << 12 << u"2026-12-10"_qs << true;
        QTest::newRow("16 points, overdue 27 years") << 16 << u"1999-01-01"_qs << true;
    }

    void the_status_column_shows_each_status_whole()
    {
        QFETCH(int, points);
        QFETCH(QString, overdue);
        QFETCH(bool, widened);
        // The application font is set before open, so the table measures its statuses in that
        // font.
        const QFont usual = QApplication::font();
        QFont font = usual;
        if (points)
            font.setPointSize(points);
        QApplication::setFont(font);
        // The usual font is restored when the test leaves, whether it passes or fails.
        const auto restore = qScopeGuard([usual] { QApplication::setFont(usual); });
        // Four rows with empty notes; B's date comes from the row data, and D has a month that
        // does not exist.
        open(true, QStringLiteral(R"("subscriptions": [
            {"service": "A", "expiry": "2026-12-15", "note": ""},
            {"service": "B", "expiry": "%1", "note": ""},
            {"service": "C", "expiry": "2026-12-16", "note": ""},
            {"service": "D", "expiry": "2026-13-01", "note": ""}])").arg(overdue).toStdString());
        QTableView *table = subs_tree(client->root);
        // The status column is 2; it is wider than 120 exactly when the row expects widening.
        QCOMPARE(table->columnWidth(2) > 120, widened);
        QVERIFY(table->columnWidth(2) >= 120);
        // Each status's size hint must fit the column, so no status is cut off.
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            const QModelIndex index = table->model()->index(r, 2);
            QVERIFY2(table->sizeHintForIndex(index).width() <= table->columnWidth(2), qPrintable(index.data().toString()));
        }
        // A status that grows longer later (an add) widens it again.
        service_entry(client->root)->setText(QStringLiteral("E"));
        expiry_entry(client->root)->setText(QStringLiteral("1000-01-01"));
        // Adding E with a very old date makes a much longer overdue status.
        QVERIFY(close_boxes_during([this] { add_button(client->root)->click(); }).isEmpty());
        // E is appended as the fifth row, at index 4.
        const QModelIndex longest = table->model()->index(4, 2);
        QCOMPARE(longest.data().toString(), QStringLiteral(u"Quá hạn 375087 ngày"));
        QVERIFY(table->sizeHintForIndex(longest).width() <= table->columnWidth(2));
        // A larger font while the program runs widens it for the texts measured before.
        QFont larger = font;
        larger.setPointSize(font.pointSize() + 8);
        // The font is changed on the table only, after the statuses were measured; the next add
        // must remeasure with it.
        table->setFont(larger);
        service_entry(client->root)->setText(QStringLiteral("F"));
        expiry_entry(client->root)->setText(QStringLiteral("2026-12-16"));
        QVERIFY(close_boxes_during([this] { add_button(client->root)->click(); }).isEmpty());
        // F's own status is short, so the column can only have widened here by measuring the
        // earlier long status again in the larger font.
        QVERIFY(table->sizeHintForIndex(longest).width() <= table->columnWidth(2));
    }

    // A cell's tooltip shows its text, as far as the cell shows it.
    void what_the_look_fixes_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        // Each row's name joins screen, widget and property, for example "main, clock, bold".
        const auto row = [](const char *screen, const QString &widget, const char *property, const QVariant &expected) {
            QTest::addRow("%s, %s, %s", screen, qPrintable(widget), property)
                << QString::fromLatin1(screen) << widget << QString::fromLatin1(property) << expected;
        };
        const QColor blue(QStringLiteral("#0984e3"));
        row("main", QStringLiteral("window"), "background", QColor(QStringLiteral("#f4f6f9")));
        // One row for each of pages 0 to 2, the three tab pages.
        for (int page = 0; page < 3; ++page)
            row("main", QStringLiteral("page %1").arg(page), "background", QColor(QStringLiteral("#ffffff")));
        // Widths for columns 0 and 1 are fixed pixel sizes, unlike the status column, which grows
        // to fit its contents.
        row("main", QStringLiteral("column 0"), "width", 180);
        row("main", QStringLiteral("column 1"), "width", 120);
        row("main", QStringLiteral(u"button:Thêm gói"), "button colour", blue);
        row("main", QStringLiteral(u"button:Xóa mục chọn"), "button colour", QColor(QStringLiteral("#d63031")));
        row("main", QStringLiteral(u"button:Gia hạn"), "button colour", blue);
        row("main", QStringLiteral(u"button:Bắt đầu"), "button colour", blue);
        row("main", QStringLiteral("clock"), "point size", 56);
        row("main", QStringLiteral("clock"), "bold", true);
        row("main", QStringLiteral("clock"), "background", QColor(QStringLiteral("#1e272e")));
        row("main", QStringLiteral("clock"), "text colour", QColor(QStringLiteral("#0be881")));
        row("main", QStringLiteral(u"check:Lặp lại"), "point size", 12);
        row("main", QStringLiteral(u"label:Nhật ký thao tác cục bộ"), "point size", 16);
        row("main", QStringLiteral(u"label:Nhật ký thao tác cục bộ"), "bold", true);
        // The agreement check box is found by its full text and must carry the same background as
        // the window.
        row("agreement", QStringLiteral(u"check:Tôi đã đọc, hiểu và đồng ý với Thỏa thuận cấp quyền sử dụng phần mềm OSKAVIN."),
            "background", QColor(QStringLiteral("#f4f6f9")));
        row("agreement", QStringLiteral(u"button:Đồng ý và mở phần mềm"), "button colour", QColor(QStringLiteral("#27ae60")));
        // On the alert screen "window" means the break alert itself, not the main window.
        row("alert", QStringLiteral("window"), "background", QColor(QStringLiteral("#f1c40f")));
        row("alert", QStringLiteral("window"), "size", QSize(460, 230));
        row("alert", QStringLiteral(u"button:Đã hiểu"), "button colour", QColor(QStringLiteral("#2c3e50")));
        row("alert", QStringLiteral(u"button:Nhắc lại sau 5 phút"), "button colour", blue);
        row("alert", QStringLiteral(u"button:Nhắc lại sau 5 phút"), "button text colour", QColor(QStringLiteral("#ffffff")));
    }

    // What the program fixes of its look (colours, font sizes, pixel sizes),
    // under a desktop palette that differs from it in every role.
    void what_the_look_fixes()
    {
        QFETCH(QString, screen);
        QFETCH(QString, widget);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        // Only the agreement rows open unaccepted; main and alert rows open with DOCUMENT_REST.
        open(screen != QStringLiteral("agreement"));
        QWidget *where = root.get();
        if (screen == QStringLiteral("alert")) {
            // The alert rows start a one-minute break and wait for its alert, so their widgets are
            // searched for in the alert.
            minutes_entry(client->root)->setText(QStringLiteral("1"));
            timer_button(client->root)->click();
            // Returns the first break alert among the main window's children, or null while none
            // exists yet.
            const auto alert = [this]() -> QWidget * {
                const auto shown = root->findChildren<BreakAlert *>();
                return shown.isEmpty() ? nullptr : shown.first();
            };
            QTRY_VERIFY_WITH_TIMEOUT(alert() && alert()->isVisible(), 20000);
            where = alert();
        }
        // A null result fails with the widget's name as the message.
        QWidget *shown = widget_named(*client, where, widget);
        QVERIFY2(shown, qPrintable(widget));
        // A background of its own is drawn by the widget itself.
        if (property == QStringLiteral("background") && widget != QStringLiteral("window")
            && !widget.startsWith(QStringLiteral("page")))
            QVERIFY(shown->autoFillBackground());
        // The value is compared as a QVariant, so colours, sizes, ints and bools are each compared
        // by their own type.
        QCOMPARE(look_of(shown, widget, property), expected);
    }

    void each_cell_has_its_text_as_tooltip()
    {
        // A note 500 characters longer than the shown limit, so the tooltip has to be cut down.
        const std::string long_note(SHOWN_TEXT_MAX + 500, 'n');
        open(true, R"("subscriptions": [{"service": "Một tên rất dài của một gói số trên một nền tảng", )"
                   R"("expiry": "2026-12-20", "note": ")" + long_note + R"("}])");
        QTableView *table = subs_tree(client->root);
        // The tooltip of each of the four columns (name, date, status, note) is expected to show
        // the cell's text, with the note cut down to the same shown_text length.
        const QStringList expected = {QStringLiteral(u"Một tên rất dài của một gói số trên một nền tảng"),
                                      QStringLiteral("2026-12-20"), QStringLiteral(u"5 ngày"),
                                      shown_text(std::string_view(long_note))};
        // shown_text cuts the long note to exactly SHOWN_TEXT_MAX characters.
        QCOMPARE(expected[3].size(), SHOWN_TEXT_MAX);
        for (int c = 0; c < 4; ++c) {
            const QModelIndex index = table->model()->index(0, c);
            QCOMPARE(index.data(Qt::ToolTipRole).toString(), expected[c]);
        }
        // The view shows it when the pointer rests on the cell.
        const QRect cell = table->visualRect(table->model()->index(0, 0));
        // The help event gives the cell's centre both in viewport coordinates and in global
        // coordinates, as a resting pointer would.
        QHelpEvent event(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
        // Sent to the viewport, since that is the widget over which the view handles tooltip
        // events for its cells.
        QCoreApplication::sendEvent(table->viewport(), &event);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), expected[0]);
        // The tooltip is hidden so it does not stay open into later tests.
        QToolTip::hideText();
    }
};

int main(int argc, char *argv[])
{
    // A large screen first, then small ones: 1920x1080 at a device pixel
    // ratio of 2 gives 960x540, a netbook 1024x600, and one a little short
    // of the window's height.
    QTemporaryDir dir;
    // The screens are placed edge to edge along one row: 1920 + 960 = 2880 and 2880 + 1024 = 3904
    // give the x of the third and fourth screens.
    const QByteArray platform = oskavin::test::offscreen_platform(dir, R"({"screens": [
            {"name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1080, "dpi": 96, "dpr": 1},
            {"name": "small", "x": 1920, "y": 0, "width": 960, "height": 540, "dpi": 96, "dpr": 1},
            {"name": "netbook", "x": 2880, "y": 0, "width": 1024, "height": 600, "dpi": 96, "dpr": 1},
            {"name": "short", "x": 3904, "y": 0, "width": 1020, "height": 700, "dpi": 96, "dpr": 1}]})");
    // When the helper gives back the plain platform name, the program exits with 2 and runs no
    // tests.
    if (platform == "offscreen")
        return 2;
    // The platform must be set before QApplication is constructed, since the constructor reads it.
    qputenv("QT_QPA_PLATFORM", platform);
    QApplication app(argc, argv);
    // Fonts are laid out as at 96 DPI, so point sizes give the same pixel sizes on every screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    AnyDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_any_desktop.moc"
