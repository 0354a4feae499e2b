#include "ui/lazy_page.h"

namespace oskavin::ui {

void LazyPage::build()
{
    if (built_)
        return;
    built_ = true;
    build_widgets();
}

void LazyPage::setVisible(bool visible)
{
    if (visible)
        build();
    QWidget::setVisible(visible);
}

} // namespace oskavin::ui
