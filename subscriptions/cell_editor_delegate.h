#pragma once

#include "billing/billing.h"

#include <QStyledItemDelegate>

#include <functional>
#include <utility>

namespace oskavin {

// The cycle editor's choices: no cycle, then each cycle without and with
// its self-renewal.
inline constexpr int CYCLE_CHOICES = 1 + 2 * (std::size(CYCLES) - 1);
std::pair<Cycle, bool> cycle_choice(int index);

// The delegate that edits a cell in place: a line for a text, a list for a
// cycle. The tab opens each editor as a persistent one, so the view never
// closes it by itself: Return and leaving the cell commit through the tab,
// which keeps a refused edit open on its text; Escape cancels.
class CellEditorDelegate : public QStyledItemDelegate {
public:
    using Commit = std::function<void(QWidget *editor, bool leaving)>;
    CellEditorDelegate(QObject *parent, Commit commit, std::function<void()> cancel);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override;
    // Commits go through the tab's rules, never straight into the model.
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    Commit commit_;
    std::function<void()> cancel_;
};

} // namespace oskavin
