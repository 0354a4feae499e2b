#include "app/oskavin_client.h"
#include "logview/logs_tab.h"
#include "reminder/timer_tab.h"
#include "subscriptions/subscriptions_tab.h"
#include "support/client_options.h"
#include "support/test_main.h"
#include "ui/lazy_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <memory>

using namespace oskavin;
using namespace oskavin::test;

namespace {

// Where a widget sits in its page: its size and its offset from the page's
// centre line and top.
struct Place {
    QSize size;
    int from_centre;
    int from_top;
    bool operator==(const Place &o) const
    {
        return size == o.size && from_centre == o.from_centre && from_top == o.from_top;
    }
};

// The window on a file with one package and one log entry (or, with the
// agreement not yet accepted, on no file), shown.
struct OnePackageWindow {
    Scratch scratch;
    QWidget root;
    std::unique_ptr<OskavinClient> client;

    explicit OnePackageWindow(bool accepted = true)
    {
        if (accepted)
            scratch.write_accepted(R"("subscriptions": [{"service": "Gói Gia đình", "expiry": "2026-12-20", "note": ""}],
                                      "logs": [{"time": "2026-12-01 08:00:00", "action": "Dừng bộ đếm nghỉ giải lao"}])");
        client = std::make_unique<OskavinClient>(&root, client_options(scratch));
        root.show();
    }
};

Place place_of(QWidget *widget, QWidget *page)
{
    const QRect r(widget->mapTo(page, QPoint(0, 0)), widget->size());
    return {r.size(), r.center().x() - page->width() / 2, r.top()};
}

// Every text fits in its widget: nothing is cut off at either side.
void check_nothing_cut_off(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root) || label->wordWrap())
            continue;
        QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
        QVERIFY2(label->height() >= label->minimumSizeHint().height(), qPrintable(label->text()));
    }
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty())
            continue;
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        QVERIFY2(button->width() > text, qPrintable(button->text()));
        QVERIFY2(button->height() >= button->fontMetrics().height(), qPrintable(button->text()));
    }
    for (QLineEdit *field : root->findChildren<QLineEdit *>()) {
        if (field->isVisibleTo(root))
            QVERIFY(field->height() >= field->fontMetrics().height());
    }
}

// Each widget that takes input can be brought into the window by scrolling
// and is then wholly inside it.
void check_reachable(QWidget *root, QWidget *page)
{
    auto *scroll = root->findChild<QScrollArea *>();
    QVERIFY(scroll);
    for (QWidget *w : page->findChildren<QWidget *>()) {
        const bool takes_input = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
            || qobject_cast<QAbstractScrollArea *>(w);
        if (!takes_input || !w->isVisibleTo(root))
            continue;
        // The parts of a table or text area (its header, its scroll bars) go with it.
        bool part = false;
        for (QWidget *up = w->parentWidget(); up && up != page; up = up->parentWidget())
            part = part || qobject_cast<QAbstractScrollArea *>(up);
        if (part)
            continue;
        scroll->ensureWidgetVisible(w, 0, 0);
        QCoreApplication::processEvents();
        const QRect in_root(w->mapTo(root, QPoint(0, 0)), w->size());
        // A widget larger than the view shows as much of itself as fits.
        const QRect view(scroll->viewport()->mapTo(root, QPoint(0, 0)), scroll->viewport()->size());
        const QRect shown = in_root & view;
        QVERIFY2(shown.width() == std::min(in_root.width(), view.width())
                     && shown.height() == std::min(in_root.height(), view.height()),
                 qPrintable(QStringLiteral("%1 \"%2\" at %3,%4 %5x%6 in %7x%8")
                                .arg(QString::fromLatin1(w->metaObject()->className()), w->accessibleName())
                                .arg(in_root.x()).arg(in_root.y()).arg(in_root.width()).arg(in_root.height())
                                .arg(root->width()).arg(root->height())));
        QVERIFY2(w->width() > 0 && w->height() >= w->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1 \"%2\" %3x%4, at least %5x%6")
                                .arg(QString::fromLatin1(w->metaObject()->className()), w->accessibleName())
                                .arg(w->width()).arg(w->height())
                                .arg(w->minimumSizeHint().width()).arg(w->minimumSizeHint().height())));
    }
}

// Each widget of a page, in order: its kind, name, place in the page and
// text, and whether the page shows it.
QStringList widgets_of(QWidget *page)
{
    QStringList found;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        else if (auto *field = qobject_cast<QLineEdit *>(w))
            text = field->text();
        else if (auto *area = qobject_cast<QPlainTextEdit *>(w))
            text = area->toPlainText();
        found << QStringLiteral("%1 %2 %3,%4 %5x%6 %7 %8")
                     .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                     .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                     .arg(w->isVisibleTo(page) ? QStringLiteral("shown") : QStringLiteral("hidden"), text);
    }
    return found;
}

// The widgets of a page that take the focus, in the order Tab goes through them.
QStringList focus_order(QWidget *page)
{
    QStringList found;
    for (QWidget *w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus)
            found << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
    return found;
}

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void report_scale()
    {
        QWidget probe;
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        qInfo("device pixel ratio %g", probe.windowHandle()->devicePixelRatio());
        QCOMPARE(probe.windowHandle()->devicePixelRatio(), qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2 ? 2.0 : 1.0);
    }

    // Growing the window grows the tab control and the subscriptions table
    // only; everything else keeps its size, stays centred and keeps its
    // distance from the top of its page.
    void enlarging_moves_nothing_but_the_growing_parts()
    {
        OnePackageWindow window;
        QWidget &root = window.root;
        OskavinClient &client = *window.client;
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QTabWidget *tabs = oskavin::test::tabs(client.root);

        QList<QPair<QWidget *, QWidget *>> fixed; // widget, its page
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QWidget *page = tabs->widget(i);
            for (QWidget *w : page->findChildren<QWidget *>()) {
                const bool grows = w == subs_tree(client.root) || subs_tree(client.root)->isAncestorOf(w);
                if (!grows && w->parentWidget() == page && w->isVisibleTo(page))
                    fixed.append(qMakePair(w, page));
            }
        }
        QVERIFY(fixed.size() >= 12);
        QList<Place> before;
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QTest::qWait(10);
            for (auto &[w, page] : fixed)
                if (page == tabs->widget(i))
                    before.append(place_of(w, page));
        }
        check_nothing_cut_off(&root);
        const QSize table_before = subs_tree(client.root)->size();
        const QSize tabs_before = tabs->size();

        root.resize(1500, 1000);
        QTRY_COMPARE(tabs->size(), tabs_before + QSize(480, 280));
        QList<Place> after;
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QTest::qWait(10);
            for (auto &[w, page] : fixed)
                if (page == tabs->widget(i))
                    after.append(place_of(w, page));
        }
        for (qsizetype i = 0; i < fixed.size(); ++i) {
            const Place &b = before[i], &a = after[i];
            QVERIFY2(a == b, qPrintable(QStringLiteral("%1: %2x%3 %4,%5 -> %6x%7 %8,%9")
                                            .arg(QString::fromLatin1(fixed[i].first->metaObject()->className()))
                                            .arg(b.size.width()).arg(b.size.height()).arg(b.from_centre).arg(b.from_top)
                                            .arg(a.size.width()).arg(a.size.height()).arg(a.from_centre).arg(a.from_top)));
        }
        tabs->setCurrentIndex(0);
        QTRY_COMPARE(subs_tree(client.root)->size(), table_before + QSize(480, 280));
        check_nothing_cut_off(&root);
    }

    // The break and log tabs make their widgets only when first shown: until
    // then they hold none. So made, each is the page made at once: the same
    // widgets with the same texts in the same places, asking for the same room.
    void a_page_made_when_shown_is_the_page_made_at_once()
    {
        OnePackageWindow window;
        QWidget &root = window.root;
        OskavinClient &client = *window.client;
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // Found directly: the support functions make every page's widgets.
        auto *tabs = root.findChild<QTabWidget *>(QStringLiteral("tabs"));
        QVERIFY(tabs && tabs->count() == 3);
        for (int i = 1; i < tabs->count(); ++i) {
            auto *page = qobject_cast<ui::LazyPage *>(tabs->widget(i));
            QVERIFY(page && !page->built());
            QVERIFY(page->findChildren<QWidget *>().isEmpty());
        }
        auto *subscriptions = root.findChild<SubscriptionsTab *>();
        QVERIFY(subscriptions);
        TimerTab timer_at_once(client.store(), std::chrono::milliseconds(5));
        LogsTab logs_at_once(client.store());
        logs_at_once.offer_file_actions(subscriptions->transfer_actions());
        QWidget *const at_once[] = {&timer_at_once, &logs_at_once};
        for (int i = 1; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QWidget *page = tabs->widget(i);
            QWidget *made = at_once[i - 1];
            made->resize(page->size());
            made->show();
            QVERIFY(QTest::qWaitForWindowExposed(made));
            QCoreApplication::processEvents();
            QCOMPARE(page->minimumSizeHint(), made->minimumSizeHint());
            QCOMPARE(page->sizeHint(), made->sizeHint());
            const QStringList widgets = widgets_of(page);
            QVERIFY(widgets.size() >= 4);
            QCOMPARE(widgets, widgets_of(made));
            QCOMPARE(focus_order(page), focus_order(made));
        }
        // The keyboard goes through the pages' widgets page by page, and
        // then to the choice beside the tabs, as when they are made at once.
        QString pages_in_focus_order;
        for (QWidget *w = tabs->nextInFocusChain(); w != tabs; w = w->nextInFocusChain()) {
            if (w->focusPolicy() == Qt::NoFocus || !tabs->isAncestorOf(w) || tabs->tabBar()->isAncestorOf(w)
                || w == tabs->tabBar())
                continue;
            int page = tabs->count();
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(w))
                    page = i;
            pages_in_focus_order += QString::number(page);
        }
        for (int page = 0; page <= tabs->count(); ++page)
            QVERIFY(pages_in_focus_order.contains(QString::number(page)));
        QVERIFY2(std::is_sorted(pages_in_focus_order.begin(), pages_in_focus_order.end()),
                 qPrintable(pages_in_focus_order));
    }

    // The window needs no minimum size: on a small screen (a 1920x1080 one at
    // a device pixel ratio of 2 is 960x540) everything the user needs is in
    // it or scrolled into it, and the tab control stays in view.
    void a_small_window_reaches_everything_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QSize>("size");
        QTest::newRow("main screen, 960x540") << true << QSize(960, 540);
        QTest::newRow("agreement, 960x540") << false << QSize(960, 540);
        QTest::newRow("agreement, 480x480") << false << QSize(480, 480);
    }

    void a_small_window_reaches_everything()
    {
        QFETCH(bool, accepted);
        QFETCH(QSize, size);
        OnePackageWindow window(accepted);
        QWidget &root = window.root;
        OskavinClient &client = *window.client;
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QVERIFY(root.minimumSizeHint().width() <= 120 && root.minimumSizeHint().height() <= 120);
        root.resize(size);
        QTRY_COMPARE(root.size(), size);
        QTest::qWait(20);

        if (!accepted) {
            check_reachable(&root, &root);
            return;
        }
        QTabWidget *tabs = oskavin::test::tabs(client.root);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            check_reachable(&root, tabs->widget(i));
            // The tab control itself comes back into view with its tabs.
            root.findChild<QScrollArea *>()->ensureWidgetVisible(tabs->tabBar(), 0, 0);
            QVERIFY(root.rect().contains(QRect(tabs->tabBar()->mapTo(&root, QPoint(0, 0)), tabs->tabBar()->size())));
        }
        // At 960x540 the text areas and table are narrowed rather than
        // scrolled sideways: nothing needs a horizontal scroll bar.
        QVERIFY(!root.findChild<QScrollArea *>()->horizontalScrollBar()->isVisible());
        // The table's last column ends inside it, so going to a note, to
        // read or edit it, keeps the names in view.
        tabs->setCurrentIndex(0);
        QCoreApplication::processEvents();
        auto *table = tabs->widget(0)->findChild<QTableView *>();
        QVERIFY(table);
        const int last = table->model()->columnCount() - 1;
        QVERIFY(table->columnViewportPosition(last) + table->columnWidth(last) <= table->viewport()->width());
        table->setCurrentIndex(table->model()->index(0, last));
        table->scrollTo(table->currentIndex());
        QCOMPARE(table->horizontalScrollBar()->value(), 0);
        QCOMPARE(table->columnViewportPosition(0), 0);
    }

    void the_agreement_screen_fits()
    {
        Scratch scratch;
        QWidget root;
        OskavinClient client(&root, client_options(scratch));
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        check_nothing_cut_off(&root);
        for (QWidget *w : root.findChildren<QWidget *>())
            if (w->isVisibleTo(&root) && w->parentWidget() && !w->parentWidget()->isWindow())
                QVERIFY2(root.rect().contains(QRect(w->mapTo(&root, QPoint(0, 0)), w->size())),
                         w->metaObject()->className());
    }
};

OSKAVIN_TEST_MAIN(LayoutTest)
#include "test_layout.moc"
