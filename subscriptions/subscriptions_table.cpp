#include "subscriptions/subscriptions_table.h"

#include "subscriptions/subscription_status.h"
#include "subscriptions/subscriptions_header.h"
#include "subscriptions/subscriptions_model.h"

#include <QAbstractProxyModel>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace oskavin {

namespace {

constexpr int TABLE_ROWS = 18;
constexpr int STATUS_WIDTH = 120;
constexpr int PRICE_WIDTH = 130;
constexpr int CYCLE_WIDTH = 150;

} // namespace

SubscriptionsTable::SubscriptionsTable(QAbstractItemModel *rows, QWidget *parent) : QTableView(parent)
{
    setHorizontalHeader(new SubscriptionsHeader(this));
    setModel(rows);
    setAccessibleName(QStringLiteral(u"Danh sách gói số"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    setColumnWidth(SubscriptionsModel::Service, 180);
    setColumnWidth(SubscriptionsModel::Expiry, 120);
    setColumnWidth(SubscriptionsModel::DaysLeft, STATUS_WIDTH);
    setColumnWidth(SubscriptionsModel::Note, 540);
    setColumnWidth(SubscriptionsModel::Price, PRICE_WIDTH);
    setColumnWidth(SubscriptionsModel::Cycle, CYCLE_WIDTH);
    // The note takes the rest of the table's width, as the last column
    // stretched to it does, and gives way below the usual size: the table has
    // no sideways scroll bar, and a note wider than the table would make a
    // click or an edit in it scroll the names out of sight with no way back.
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(SubscriptionsModel::Note, QHeaderView::Stretch);
    // A heading sorts the view going up, then down, then back to the file's
    // order; the view starts in the file's order.
    horizontalHeader()->setSortIndicatorClearable(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setObjectName(QStringLiteral("subs_tree"));
}

SubscriptionsTable::Shown SubscriptionsTable::shown() const
{
    Shown now{viewport()->size(), verticalScrollBar()->value(), verticalOffset(), horizontalOffset(), {}, {}};
    for (int column = 0, columns = model()->columnCount(); column < columns; ++column)
        now.columns.append(columnViewportPosition(column));
    const int rows = model()->rowCount();
    const int height = viewport()->height();
    for (int row = std::max(rowAt(0), 0); row < rows && rowViewportPosition(row) < height; ++row)
        now.rows.append({QPersistentModelIndex(model()->index(row, 0)), rowViewportPosition(row)});
    return now;
}

void SubscriptionsTable::doItemsLayout()
{
    updateGeometries();
    Shown now = shown();
    const bool same = isVisible() && now == laid_out_;
    laid_out_ = std::move(now);
    if (!same) {
        QTableView::doItemsLayout();
        laid_out_ = shown();
        return;
    }
    // The rows of the last layout are in view, at the same places: what the
    // base does but its repaint of the whole view. A removal held back the
    // header's repaints.
    if (!verticalHeader()->updatesEnabled())
        verticalHeader()->setUpdatesEnabled(true);
}

void SubscriptionsTable::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // A resized view is painted whole.
    laid_out_ = shown();
}

QSize SubscriptionsTable::sizeHint() const
{
    const int row = verticalHeader()->defaultSectionSize();
    return {QTableView::sizeHint().width(),
            horizontalHeader()->sizeHint().height() + TABLE_ROWS * row + 2 * frameWidth()};
}

void SubscriptionsTable::fit_status_column(const SubscriptionsModel &records)
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const MeasuredFor measured_for{option.font.key(), style(), logicalDpiX()};
    if (measured_for != measured_for_) {
        widths_.clear();
        measured_for_ = measured_for;
    }
    // A status's text follows from the record's days left: each count among
    // the records is measured once, and only a text not measured yet needs
    // the view's cell.
    const auto *view_rows = qobject_cast<const QAbstractProxyModel *>(model());
    std::unordered_set<qint64> counted;
    bool counted_none = false;
    int needed = STATUS_WIDTH;
    for (int row = 0, rows = records.rowCount(); row < rows; ++row) {
        const std::optional<qint64> days = records.facts(row).days_left;
        if (days ? !counted.insert(*days).second : std::exchange(counted_none, true))
            continue;
        const QString text = status_text(days);
        auto width = widths_.constFind(text);
        if (width == widths_.constEnd()) {
            const QModelIndex record = records.index(row, SubscriptionsModel::DaysLeft);
            const QModelIndex index = view_rows ? view_rows->mapFromSource(record) : record;
            width = widths_.insert(text, itemDelegateForIndex(index)->sizeHint(option, index).width());
        }
        needed = std::max(needed, *width);
    }
    if (columnWidth(SubscriptionsModel::DaysLeft) < needed)
        setColumnWidth(SubscriptionsModel::DaysLeft, needed);
}

LineHolder::LineHolder(QLabel *line, QWidget *parent) : QWidget(parent), line_(line)
{
    line_->setParent(this);
    setSizePolicy(line_->sizePolicy());
    line_->installEventFilter(this);
    setVisible(!line_->isHidden());
}

QSize LineHolder::sizeHint() const
{
    return told_hint_ = line_->sizeHint();
}

QSize LineHolder::minimumSizeHint() const
{
    return told_minimum_ = line_->minimumSizeHint();
}

void LineHolder::follow_line()
{
    const bool shown = !line_->isHidden();
    if (shown != !isHidden())
        setVisible(shown);
    if (shown && (line_->sizeHint() != told_hint_ || line_->minimumSizeHint() != told_minimum_))
        updateGeometry();
}

bool LineHolder::event(QEvent *event)
{
    // The line's new text asks its parent, the holder, for a new layout.
    if (event->type() == QEvent::LayoutRequest)
        follow_line();
    return QWidget::event(event);
}

bool LineHolder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == line_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        follow_line();
    return QWidget::eventFilter(watched, event);
}

void LineHolder::resizeEvent(QResizeEvent *)
{
    line_->setGeometry(rect());
}

} // namespace oskavin
