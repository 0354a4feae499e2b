/*
 * Builds the in-place editors of the subscription table and turns keys and focus changes on them
 * into the tab's commit and cancel callbacks. The cycle column gets a list of every cycle choice,
 * and any other column gets a frameless line edit; each editor's accessible name is its column
 * heading. The event filter handles only these two editor kinds. It runs each callback under
 * ui::guarded and stops the key events it uses from going any further.
 */
#include "subscriptions/cell_editor_delegate.h"

#include "ui/guarded.h"
#include "ui/long_text_field.h"
#include "subscriptions/subscriptions_model.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace oskavin {

std::pair<Cycle, bool> cycle_choice(int index)
{
    // Index 0 and any index out of range mean no cycle, without self-renewal.
    if (index <= 0 || index >= CYCLE_CHOICES)
        return {Cycle::None, false};
    // Odd indexes are a cycle without self-renewal and even ones the same cycle with it: index 3
    // gives CYCLES[2] without renewal, and index 4 gives CYCLES[2] with renewal.
    return {CYCLES[(index + 1) / 2], index % 2 == 0};
}

CellEditorDelegate::CellEditorDelegate(QObject *parent, Commit commit, std::function<void()> cancel)
    : QStyledItemDelegate(parent), commit_(std::move(commit)), cancel_(std::move(cancel))
{
}

QWidget *CellEditorDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const QString heading = index.model()->headerData(index.column(), Qt::Horizontal).toString();
    // A cycle is picked from a list.
    if (index.column() == SubscriptionsModel::Cycle) {
        auto *choices = new QComboBox(parent);
        for (int choice = 0; choice < CYCLE_CHOICES; ++choice) {
            const auto [cycle, renews] = cycle_choice(choice);
            choices->addItem(cycle_choice_text(cycle, renews));
        }
        choices->setAccessibleName(heading);
        return choices;
    }
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setAccessibleName(heading);
    ui::take_long_text(editor);
    return editor;
}

bool CellEditorDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    // Any other watched object is passed over untouched.
    if (!qobject_cast<QLineEdit *>(object) && !qobject_cast<QComboBox *>(object))
        return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key is swallowed so that the view does not act on Return as well; `leaving` is
            // false because the cell keeps the focus.
            ui::guarded([&] { commit_(editor, false); });
            return true;
        }
        if (key == Qt::Key_Escape) {
            ui::guarded([&] { cancel_(); });
            return true;
        }
    } else if (event->type() == QEvent::ShortcutOverride) {
        // Escape belongs to the editor while it is open.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Accepting the override keeps Escape from firing a window shortcut, so it arrives
            // here as a key press and cancels.
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Another window taking the focus (a box, a menu) is not leaving the cell.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Any other reason, such as Tab or a click on another cell, commits as leaving the cell.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            ui::guarded([&] { commit_(editor, true); });
    }
    // Every event not handled above reaches the editor as usual.
    return false;
}

} // namespace oskavin
