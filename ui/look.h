#pragma once

// The look every screen shares: colours, fonts by family list, sizes in
// character units, labels and buttons.

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace oskavin::ui {

inline constexpr char16_t PAGE_WHITE[] = u"#ffffff";
inline constexpr char16_t WINDOW_BACKGROUND[] = u"#f4f6f9";
inline constexpr char16_t HEADING_COLOUR[] = u"#2c3e50";
inline constexpr char16_t ACTION_BLUE[] = u"#0984e3";
inline constexpr char16_t DANGER_RED[] = u"#d63031";
inline constexpr char16_t ACCEPT_GREEN[] = u"#27ae60";
inline constexpr char16_t CLOSE_DARK[] = u"#2c3e50";

inline QColor colour(const char16_t *name) { return QColor(QString::fromUtf16(name)); }

// "Arial" and "Consolas" are not on every system: their metric twins and then
// DejaVu keep the look, and all of them cover Vietnamese.
inline QFont arial(int points, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

inline QFont consolas(int points, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// Widths in average character widths of the widget's own font, plus the room
// its frame and padding take.
inline int chars_wide(const QFont &font, int chars, int padding = 0)
{
    return chars * QFontMetrics(font).averageCharWidth() + padding;
}

inline int lines_high(const QFont &font, int lines, int padding = 0)
{
    return lines * QFontMetrics(font).lineSpacing() + padding;
}

// x to the power 2.4, for x in [0, 1]: x squared times the fifth root of x
// squared, found by Newton's steps from above, which shrink until they meet
// it. The same to the last bit or two as std::pow, which would page in the
// C library's tables of powers and exponents for the few colours a start
// asks about.
inline double power_2_4(double x)
{
    const double square = x * x;
    if (!(square > 0))
        return 0;
    double root = 1;
    for (;;) {
        const double fourth = (root * root) * (root * root);
        const double next = (4 * root + square / fourth) / 5;
        if (!(next < root))
            return square * root;
        root = next;
    }
}

// Contrast of two colours as the Web Content Accessibility Guidelines reckon
// it, from 1 (the same) to 21 (black on white).
inline double luminance(const QColor &colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : power_2_4((c + 0.055) / 1.055); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

inline double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Normal text is readable at this contrast or more.
inline constexpr double READABLE_CONTRAST = 4.5;

// The toolkit's default text colour for text on a background the program
// fixes: the desktop's own where it is readable there, else that of the
// style's standard palette (light, as the program's pages are), else black
// or white. A dark desktop palette thus keeps its light text off the white
// pages, and a light one changes nothing.
inline QColor default_text_on(const QColor &background)
{
    const QColor desktop = QApplication::palette().color(QPalette::WindowText);
    if (contrast(desktop, background) >= READABLE_CONTRAST)
        return desktop;
    if (const QStyle *style = QApplication::style()) {
        const QColor standard = style->standardPalette().color(QPalette::WindowText);
        if (contrast(standard, background) >= READABLE_CONTRAST)
            return standard;
    }
    return contrast(Qt::black, background) >= contrast(Qt::white, background) ? QColor(Qt::black)
                                                                                : QColor(Qt::white);
}

// The background and the text drawn on it are fixed together, for the widget
// and, where they draw on it, its children.
inline void fill_background(QWidget *widget, const QColor &background, const QColor &foreground = QColor())
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, foreground.isValid() ? foreground : default_text_on(background));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

inline QLabel *make_label(const QString &text, QWidget *parent, const QFont &font,
                          const QColor &background, const QColor &foreground = QColor())
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    fill_background(label, background, foreground);
    return label;
}

// Flat coloured buttons with white text. The focus frame keeps the focused
// button visible to keyboard users, and Return or Enter presses the focused
// button as Space does (outside a dialog Qt's buttons take only Space).
inline void style_button(QPushButton *button, const QColor &background, const QFont &font,
                         int chars, const QColor &focus_frame = colour(HEADING_COLOUR))
{
    button->setAutoDefault(true);
    button->setFont(font);
    button->setFixedWidth(chars_wide(font, chars, 16));
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: #ffffff; border: 2px solid %1;"
                       " padding: 5px 6px; }"
                       "QPushButton:focus { border-color: %2; }"
                       "QPushButton:pressed { background-color: %3; }")
            .arg(background.name(), focus_frame.name(), background.darker(120).name()));
}

} // namespace oskavin::ui
