#pragma once

// The look every screen shares: colours, fonts by family list, sizes in
// character units, labels and buttons.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QWidget>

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

inline void fill_background(QWidget *widget, const QColor &background)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

inline QLabel *make_label(const QString &text, QWidget *parent, const QFont &font,
                          const QColor &background, const QColor &foreground = QColor())
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, background);
    if (foreground.isValid())
        palette.setColor(QPalette::WindowText, foreground);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    return label;
}

// Flat coloured buttons with white text. The focus frame keeps the focused
// button visible to keyboard users.
inline void style_button(QPushButton *button, const QColor &background, const QFont &font,
                         int chars, const QColor &focus_frame = colour(HEADING_COLOUR))
{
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
