#include "app/oskavin_client.h"
#include "tests/support/gui_helpers.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QWindow>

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

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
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
        Scratch scratch;
        scratch.write_accepted(R"("subscriptions": [{"service": "Gói Gia đình", "expiry": "2026-12-20", "note": ""}],
                                  "logs": [{"time": "2026-12-01 08:00:00", "action": "Dừng bộ đếm nghỉ giải lao"}])");
        QWidget root;
        OskavinClient client(&root, scratch.options());
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QTabWidget *tabs = client.tabs();

        QList<QPair<QWidget *, QWidget *>> fixed; // widget, its page
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QWidget *page = tabs->widget(i);
            for (QWidget *w : page->findChildren<QWidget *>()) {
                const bool grows = w == client.subs_tree() || client.subs_tree()->isAncestorOf(w);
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
        const QSize table_before = client.subs_tree()->size();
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
        QTRY_COMPARE(client.subs_tree()->size(), table_before + QSize(480, 280));
        check_nothing_cut_off(&root);
    }

    void the_agreement_screen_fits()
    {
        Scratch scratch;
        QWidget root;
        OskavinClient client(&root, scratch.options());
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
