#include "ui/text_view.h"

#include "ui/shrinkable.h"
#include "ui/look.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace oskavin::ui {

QPlainTextEdit *make_text_view(QWidget *parent, const QString &text, const QFont &font,
                               int chars, int lines, const QString &name)
{
    auto *view = new Shrinkable<QPlainTextEdit>(parent);
    view->setFont(font);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setWordWrapMode(QTextOption::WordWrap);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab leaves the area for the next widget instead of being typed.
    view->setTabChangesFocus(true);
    view->setAccessibleName(name);

    view->setPlainText(text);
    view->setReadOnly(true);
    view->moveCursor(QTextCursor::Start);

    const int margins = 2 * view->frameWidth()
        + 2 * static_cast<int>(std::ceil(view->document()->documentMargin()));
    // The size asked for; a smaller window shrinks the area, and its text scrolls.
    view->prefer(QSize(
        chars_wide(font, chars, margins + view->verticalScrollBar()->sizeHint().width()),
        lines_high(font, lines, margins)));
    return view;
}

} // namespace oskavin::ui
