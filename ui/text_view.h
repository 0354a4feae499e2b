#pragma once

#include <QString>

class QFont;
class QPlainTextEdit;
class QWidget;

namespace oskavin::ui {

// A read-only text area that wraps at word boundaries and always shows its
// vertical scroll bar. It asks for `chars` average characters by `lines` lines
// of `font` besides its frame, margins and scroll bar, grows no larger, and
// shrinks when the window is smaller. It holds `text` with the
// view at the top, and assistive technology sees it under `name`.
QPlainTextEdit *make_text_view(QWidget *parent, const QString &text, const QFont &font,
                               int chars, int lines, const QString &name);

} // namespace oskavin::ui
