#pragma once

#include <QSize>
#include <QWidget>

namespace oskavin::ui {

// A widget that asks for a size of its own and never grows past it, but
// gives way when the window is smaller; text widgets then scroll their text.
template <typename Widget>
class Shrinkable : public Widget {
public:
    using Widget::Widget;

    // Asks for `size`; an empty height or width keeps the widget's own.
    void prefer(QSize size)
    {
        preferred_ = size;
        this->setMaximumSize(size.width() > 0 ? size.width() : QWIDGETSIZE_MAX,
                             size.height() > 0 ? size.height() : QWIDGETSIZE_MAX);
        this->updateGeometry();
    }
    void prefer_width(int width) { prefer(QSize(width, 0)); }

    QSize sizeHint() const override
    {
        const QSize own = Widget::sizeHint();
        return {preferred_.width() > 0 ? preferred_.width() : own.width(),
                preferred_.height() > 0 ? preferred_.height() : own.height()};
    }

private:
    QSize preferred_;
};

} // namespace oskavin::ui
