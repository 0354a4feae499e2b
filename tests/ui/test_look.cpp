#include "support/test_main.h"
#include "ui/look.h"

#include <QColor>
#include <QTest>

#include <cmath>

using namespace oskavin;

// The look's contrast reckons luminance without the C library's pow: for
// every value a colour's channel can hold it is the guidelines' own, as
// std::pow gives it, to the last bits.
class LookTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_power_is_the_libraries()
    {
        // Where the curve raises its channel to the power: above 0.04045.
        double worst = 0;
        for (int value = 2651; value <= 65535; ++value) {
            const double x = (value / 65535.0 + 0.055) / 1.055;
            const double plain = std::pow(x, 2.4);
            worst = std::max(worst, std::abs(ui::power_2_4(x) - plain) / plain);
        }
        QVERIFY2(worst < 1e-15, qPrintable(QString::number(worst)));
        QCOMPARE(ui::power_2_4(0), 0.0);
        QCOMPARE(ui::power_2_4(1), 1.0);
    }

    void the_contrast_is_the_guidelines()
    {
        const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        for (int value = 0; value <= 255; ++value) {
            const QColor grey(value, value, value);
            const double expected = 0.2126 * linear(grey.redF()) + 0.7152 * linear(grey.greenF())
                + 0.0722 * linear(grey.blueF());
            QVERIFY(std::abs(ui::luminance(grey) - expected) <= 1e-15);
        }
        QCOMPARE(ui::contrast(Qt::black, Qt::white), 21.0);
        QCOMPARE(ui::contrast(Qt::white, Qt::white), 1.0);
    }
};

OSKAVIN_TEST_MAIN(LookTest)
#include "test_look.moc"
