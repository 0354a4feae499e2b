#pragma once

#include <QHeaderView>

namespace oskavin {

// The table's headings. Qt measures a heading in the bold of its font, so
// that it still fits when drawn bold, which a heading is while its column
// holds a selected cell. Until the view first holds a selection, or a column
// is fitted to its contents, this header measures its headings in the font
// they are drawn in: the bold face stays unopened, and where both weights
// are of one height, as with the usual faces, the header keeps its height
// when it turns to bold.
class SubscriptionsHeader : public QHeaderView {
public:
    explicit SubscriptionsHeader(QWidget *parent);

    // True once the headings are measured in bold, as Qt does.
    bool measures_bold() const { return bold_; }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    // Measures in bold from now on, and lays the table out again for it.
    void measure_bold();

    bool bold_ = false;
};

} // namespace oskavin
