#include "subscriptions/subscriptions_header.h"

#include <QIcon>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionHeader>

namespace oskavin {

SubscriptionsHeader::SubscriptionsHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // What a table's own header is made with.
    setSectionsClickable(true);
    setHighlightSections(true);
    // A double click on a section's edge fits the column to its heading in
    // bold; this runs before the table's own fit, connected later.
    connect(this, &QHeaderView::sectionHandleDoubleClicked, this, [this] { measure_bold(); });
}

QSize SubscriptionsHeader::sectionSizeFromContents(int logicalIndex) const
{
    if (bold_)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    // Qt's measure, in the heading's own weight.
    ensurePolished();
    const QAbstractItemModel *headings = model();
    const QVariant hint = headings->headerData(logicalIndex, orientation(), Qt::SizeHintRole);
    if (hint.isValid())
        return hint.toSize();
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    option.section = logicalIndex;
    const QVariant font = headings->headerData(logicalIndex, orientation(), Qt::FontRole);
    option.fontMetrics = QFontMetrics(font.canConvert<QFont>() ? font.value<QFont>() : this->font());
    option.text = headings->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const QVariant decoration = headings->headerData(logicalIndex, orientation(), Qt::DecorationRole);
    option.icon = decoration.value<QIcon>();
    if (option.icon.isNull())
        option.icon = decoration.value<QPixmap>();
    if (isSortIndicatorShown())
        option.sortIndicator = QStyleOptionHeader::SortDown;
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
}

void SubscriptionsHeader::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (!selected.isEmpty())
        measure_bold();
    QHeaderView::selectionChanged(selected, deselected);
}

void SubscriptionsHeader::measure_bold()
{
    if (bold_)
        return;
    bold_ = true;
    // A change of the headings drops the sizes Qt keeps for them.
    if (count() > 0)
        headerDataChanged(orientation(), 0, count() - 1);
    Q_EMIT geometriesChanged();
    if (parentWidget())
        parentWidget()->updateGeometry();
}

} // namespace oskavin
