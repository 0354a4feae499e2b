#include "support/test_main.h"
#include "ui/caret_rest.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>

using namespace oskavin;
using namespace std::chrono_literals;

namespace {

// Counts the timer events that reach a text field or what it holds: the
// caret's blink.
class BlinkCount final : public QObject {
public:
    explicit BlinkCount(QObject *field) : field_(field) {}
    int blinks = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer && (watched == field_ || watched->parent() == field_))
            ++blinks;
        return false;
    }

private:
    QObject *field_;
};

} // namespace

// The caret blinks while the user works and rests, shown, once nothing has
// been typed or clicked for a while; the next key or click wakes it.
class CaretRestTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_caret_rests_and_wakes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a key") << QStringLiteral("key");
        QTest::newRow("a click") << QStringLiteral("click");
    }

    void the_caret_rests_and_wakes()
    {
        QFETCH(QString, how);
        // A quick blink, so that a short rest sees several.
        const int flash_time = 100;
        QGuiApplication::styleHints()->setCursorFlashTime(flash_time);
        QWidget root;
        auto *layout = new QVBoxLayout(&root);
        auto *field = new QLineEdit(&root);
        layout->addWidget(field);
        root.show();
        root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        BlinkCount count(field);
        qApp->installEventFilter(&count);
        {
            ui::CaretRest rest(nullptr, 600ms);
            // Blinking at first.
            QTRY_VERIFY_WITH_TIMEOUT(count.blinks >= 2, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(rest.resting(), 10000);
            QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
            count.blinks = 0;
            QTest::qWait(4 * flash_time);
            QCOMPARE(count.blinks, 0);

            if (how == QStringLiteral("key"))
                QTest::keyClick(field, Qt::Key_A);
            else
                QTest::mouseClick(field, Qt::LeftButton);
            QVERIFY(!rest.resting());
            QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), flash_time);
            QTRY_VERIFY_WITH_TIMEOUT(count.blinks >= 2, 10000);
            // And rests again.
            QTRY_VERIFY_WITH_TIMEOUT(rest.resting(), 10000);
        }
        // Gone, it leaves the blink as it found it.
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), flash_time);
        qApp->removeEventFilter(&count);
    }
};

OSKAVIN_TEST_MAIN(CaretRestTest)
#include "test_caret_rest.moc"
