#pragma once

#include <QWidget>

namespace oskavin::ui {

// When a page makes its widgets: at once, or the first time it is shown (or
// something needs them before), so that a tab the user does not open costs
// neither its widgets nor its fonts.
enum class PageBuild { now, when_shown };

// A page of the main screen's tabs that makes its widgets once, at build().
// Until then it is an empty widget that already carries its object name.
class LazyPage : public QWidget {
    Q_OBJECT
public:
    // Makes the widgets if they are not made yet.
    void build();
    bool built() const { return built_; }

    // The widgets are made before the page first shows, so that it never
    // shows without them.
    void setVisible(bool visible) override;

protected:
    using QWidget::QWidget;
    // Makes the page's widgets; called once.
    virtual void build_widgets() = 0;

private:
    bool built_ = false;
};

} // namespace oskavin::ui
