#include "subscriptions/subscriptions_tab.h"

#include "ui/boxes.h"
#include "ui/guarded.h"
#include "ui/trace.h"
#include "billing/billing.h"
#include "store/client_store.h"
#include "store/document.h"
#include "text/text.h"
#include "subscriptions/cell_editor_delegate.h"
#include "subscriptions/entry_rules.h"
#include "subscriptions/lead_time_box.h"
#include "subscriptions/sorted_subscriptions.h"
#include "subscriptions/subscriptions_model.h"
#include "subscriptions/subscriptions_table.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

// Edits in place: a cell's editor, what it takes under the add's rules, and
// what each change logs.

namespace oskavin {

void SubscriptionsTab::start_edit(const QModelIndex &cell)
{
    if (editing_.isValid() || !cell.isValid() || !(cell.flags() & Qt::ItemIsEditable))
        return;
    subs_tree_->setCurrentIndex(cell);
    subs_tree_->openPersistentEditor(cell);
    editing_ = cell;
    if (QWidget *editor = subs_tree_->indexWidget(cell))
        editor->setFocus(Qt::OtherFocusReason);
}

bool SubscriptionsTab::commit_open_edit(bool can_tell)
{
    if (!editing_.isValid())
        return true;
    const EditEnd end = can_tell ? EditEnd::Closing : EditEnd::Signal;
    QWidget *open = subs_tree_->indexWidget(editing_);
    if (auto *choices = qobject_cast<QComboBox *>(open))
        return commit_cycle_edit(choices, end);
    auto *editor = qobject_cast<QLineEdit *>(open);
    if (!editor) {
        cancel_edit();
        return true;
    }
    return commit_edit(editor, end);
}

bool SubscriptionsTab::commit_edit(QLineEdit *editor, EditEnd end)
{
    if (!editing_.isValid() || subs_tree_->indexWidget(editing_) != editor)
        return false;
    const int row = sorted_->record_row(editing_.row());
    const int column = editing_.column();
    const char *key = SubscriptionsModel::member(column);
    std::optional<Document> record = model_->record(row);
    if (!key || !record || !record->is_object()) {
        cancel_edit();
        return false;
    }
    if (column == SubscriptionsModel::Price)
        return commit_price_edit(editor, end);
    const QString typed = trim_white_space(editor->text());
    // An editor left as it opened, or one that only gained or lost white
    // space, changes nothing; there is nothing to refuse either, so leaving
    // a cell that was empty or unreadable does not hold the editor open.
    const QString held = record_text(*record, key);
    if (editor->text() == held || typed == held) {
        cancel_edit();
        return true;
    }
    if (const auto refused = refusal(typed, column != SubscriptionsModel::Note, column == SubscriptionsModel::Expiry)) {
        refuse_edit(editor, refused->title, refused->message, end);
        return end == EditEnd::Signal;
    }
    model_->set_member(row, key, typed.toStdString());
    record = model_->record(row);
    // Each edit says what it changed.
    if (column == SubscriptionsModel::Service) {
        store_.add_log(QStringLiteral(u"Đổi tên gói số: %1 → %2").arg(held, typed));
    } else if (column == SubscriptionsModel::Note) {
        store_.add_log(QStringLiteral(u"Sửa ghi chú gói số: %1").arg(record_text(*record, "service")));
    } else {
        // A date typed in starts a billing day of its own.
        set_billing_member(row, "billing_day", nullptr);
        store_.add_log(QStringLiteral(u"Sửa gói số: %1 - hết hạn %2")
                           .arg(record_text(*record, "service"), record_text(*record, "expiry")));
    }
    close_committed(end);
    return true;
}

void SubscriptionsTab::refuse_edit(QWidget *editor, const QString &title, const QString &message, EditEnd end)
{
    if (end == EditEnd::Signal) {
        // Nobody is there to correct it.
        ui::trace_failure("an edit still open was dropped as a signal ended the program", title.toUtf8().constData());
        cancel_edit();
        return;
    }
    // The editor stays open on its text, and takes the focus back. A box
    // that waited is about an editor that is still open: one on a row
    // deleted meanwhile has gone, and so has its refusal.
    auto refuse = [tab = QPointer<SubscriptionsTab>(this), title, message, open = QPointer<QWidget>(editor)] {
        if (!tab || !open || !tab->editing_.isValid() || tab->subs_tree_->indexWidget(tab->editing_) != open)
            return;
        ui::show_error(tab, title, message);
        if (open)
            open->setFocus(Qt::OtherFocusReason);
    };
    // Focus is moving on, or the window is closing: the box waits until
    // that handler has returned.
    if (end == EditEnd::Return)
        refuse();
    else
        QMetaObject::invokeMethod(editor, [refuse] { ui::guarded(refuse); }, Qt::QueuedConnection);
}

void SubscriptionsTab::close_committed(EditEnd end)
{
    // The change is in: its editor closes.
    subs_tree_->closePersistentEditor(std::exchange(editing_, QPersistentModelIndex()));
    refresh_subscriptions();
    if (end == EditEnd::Return)
        subs_tree_->setFocus(Qt::OtherFocusReason);
}

bool SubscriptionsTab::commit_price_edit(QLineEdit *editor, EditEnd end)
{
    const int row = sorted_->record_row(editing_.row());
    std::optional<Document> record = model_->record(row);
    const QString typed = trim_white_space(editor->text());
    const Read<std::optional<Money>> held = record_price(*record);
    const QString held_text = held.value ? money_text(*held.value) : QString();
    if (typed == held_text) {
        cancel_edit();
        return true;
    }
    std::optional<Money> price;
    if (!typed.isEmpty()) {
        price = parse_price(typed, held.value ? held.value->currency : VND);
        if (!price) {
            const Refusal refused = price_refusal();
            refuse_edit(editor, refused.title, refused.message, end);
            return end == EditEnd::Signal;
        }
        if (held.value && price->minor == held.value->minor && price->currency == held.value->currency) {
            cancel_edit();
            return true;
        }
    }
    set_billing_member(row, "price", price ? Document(price_member_text(*price)) : Document());
    set_billing_member(row, "currency",
                       price && price->currency != VND ? Document(price->currency.toStdString()) : Document());
    record = model_->record(row);
    const QString service = record_text(*record, "service");
    if (price)
        store_.add_log(QStringLiteral(u"Sửa giá gói số: %1 - %2").arg(service, price_cell_text(*record)));
    else
        store_.add_log(QStringLiteral(u"Bỏ giá gói số: %1").arg(service));
    close_committed(end);
    return true;
}

bool SubscriptionsTab::commit_cycle_edit(QComboBox *editor, EditEnd end)
{
    if (!editing_.isValid() || subs_tree_->indexWidget(editing_) != editor)
        return false;
    const int row = sorted_->record_row(editing_.row());
    std::optional<Document> record = model_->record(row);
    if (!record || !record->is_object()) {
        cancel_edit();
        return false;
    }
    const auto [cycle, renews] = cycle_choice(editor->currentIndex());
    const Read<Cycle> held = record_cycle(*record);
    // Choosing what the cell shows changes nothing; "?" shows as no cycle.
    if (cycle == held.value && renews == record_auto_renew(*record)) {
        cancel_edit();
        return true;
    }
    set_billing_member(row, "cycle", cycle == Cycle::None ? Document() : Document(cycle_member_text(cycle)));
    set_billing_member(row, "auto_renew", renews ? Document(true) : Document());
    store_.add_log(QStringLiteral(u"Sửa chu kỳ gói số: %1 - %2")
                       .arg(record_text(*model_->record(row), "service"), cycle_choice_text(cycle, renews)));
    close_committed(end);
    return true;
}

void SubscriptionsTab::cancel_edit()
{
    if (!editing_.isValid())
        return;
    const QPersistentModelIndex cell = std::exchange(editing_, QPersistentModelIndex());
    const bool had_focus = subs_tree_->indexWidget(cell) && subs_tree_->indexWidget(cell)->hasFocus();
    subs_tree_->closePersistentEditor(cell);
    if (had_focus)
        subs_tree_->setFocus(Qt::OtherFocusReason);
}

void SubscriptionsTab::edit_remind_days()
{
    const int row = topmost_selected_record();
    std::optional<Document> record = row < 0 ? std::nullopt : model_->record(row);
    if (!record || !record->is_object())
        return;
    // An unreadable lead time counts as the default one, and so the box offers it.
    const Read<int> held = record_remind_days(*record);
    LeadTimeBox box(record_text(*record, "service"), held.value, this);
    if (box.exec() != QDialog::Accepted)
        return;
    const int days = box.days();
    // The table may have changed under the box: the record is read again.
    record = model_->record(row);
    if (!record || !record->is_object() || (days == held.value && !held.unreadable))
        return;
    set_billing_member(row, "remind_days", days == DEFAULT_REMIND_DAYS ? Document() : Document(days));
    store_.add_log(QStringLiteral(u"Sửa số ngày nhắc trước gói số: %1 - %2 ngày")
                       .arg(record_text(*model_->record(row), "service"))
                       .arg(days));
    refresh_subscriptions();
}

} // namespace oskavin
