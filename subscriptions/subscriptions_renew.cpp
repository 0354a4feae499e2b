/*
 * Renews the record chosen in the table. renew_subscription checks that the topmost selected
 * record has a valid expiry, then pops up the renew menu under its button. The menu's actions call
 * renew_by or renew_by_cycle, which read the selection again, compute the new expiry from the
 * store's current date, and hand it to write_renewal. write_renewal sets the expiry and the
 * billing day, logs the renewal, and refreshes the table, which clears the selection.
 */
#include "subscriptions/subscriptions_tab.h"

#include "ui/boxes.h"
#include "billing/billing.h"
#include "store/client_store.h"
#include "store/document.h"
#include "subscriptions/renewal.h"
#include "subscriptions/subscription_status.h"
#include "subscriptions/subscriptions_model.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

// Renewing the package chosen in the table, by a period or by its cycle.

namespace oskavin {

void SubscriptionsTab::renew_subscription()
{
    const int row = topmost_selected_record();
    if (row < 0) {
        ui::show_warning(this, QStringLiteral(u"Chưa chọn"), QStringLiteral(u"Vui lòng chọn một mục để gia hạn."));
        return;
    }
    std::optional<Document> record = model_->record(row);
    if (!record || !expiry_date(*record)) {
        ui::show_error(this, QStringLiteral(u"Sai ngày"),
                       QStringLiteral(u"Gói này không có ngày hết hạn hợp lệ. Hãy sửa ngày hết hạn trước khi gia hạn."));
        return;
    }
    // The cycle action is hidden for a package with no cycle, and the first visible action is made
    // active so that Enter picks it at once.
    renew_cycle_action_->setVisible(record_cycle(*record).value != Cycle::None);
    renew_menu_->popup(renew_button_->mapToGlobal(QPoint(0, renew_button_->height())));
    const QList<QAction *> choices = renew_menu_->actions();
    const auto first = std::find_if(choices.begin(), choices.end(), [](QAction *a) { return a->isVisible(); });
    renew_menu_->setActiveAction(first == choices.end() ? nullptr : *first);
}

void SubscriptionsTab::renew_by(int months)
{
    // The choice is read again: the menu does not hold the table still.
    const int row = topmost_selected_record();
    std::optional<Document> record = row < 0 ? std::nullopt : model_->record(row);
    // A selection that vanished or an unreadable expiry ends the choice silently; the warning was
    // given when the menu opened.
    const std::optional<QDate> expiry = record ? expiry_date(*record) : std::nullopt;
    if (!expiry)
        return;
    // A date set otherwise than by whole cycles starts a billing day of its own.
    write_renewal(row, renewed_expiry(store_.now().date(), *expiry, months), nullptr);
}

// An invalid date means the renewal would pass year 9999, so nothing is written. Otherwise the
// expiry is set first, then the billing day, then the log line reads the service back from the
// updated record, and last the refresh runs.
void SubscriptionsTab::write_renewal(int row, const QDate &renewed, const Document &billing_day)
{
    if (!renewed.isValid()) {
        ui::show_error(this, QStringLiteral(u"Sai ngày"),
                       QStringLiteral(u"Ngày hết hạn mới sẽ vượt quá năm 9999, nên gói này không được gia hạn."));
        return;
    }
    const QString written = date_text(renewed);
    model_->set_member(row, "expiry", written.toStdString());
    set_billing_member(row, "billing_day", billing_day);
    store_.add_log(QStringLiteral(u"Gia hạn gói số: %1 - hết hạn %2").arg(record_text(*model_->record(row), "service"), written));
    refresh_subscriptions();
}

void SubscriptionsTab::renew_by_cycle()
{
    const int row = topmost_selected_record();
    std::optional<Document> record = row < 0 ? std::nullopt : model_->record(row);
    const std::optional<QDate> expiry = record ? expiry_date(*record) : std::nullopt;
    // A record that cannot be read counts as having no cycle, so this action then does nothing.
    const Cycle cycle = record ? record_cycle(*record).value : Cycle::None;
    if (!expiry || cycle == Cycle::None)
        return;
    const int billing_day = record_billing_day(*record);
    const QDate renewed = renewed_by_cycle(store_.now().date(), *expiry, cycle, billing_day);
    // A month's end that cut the billing day short keeps it for the next cycle.
    const int day = billing_day > 0 ? billing_day : expiry->day();
    // Suppose renewed_by_cycle gives February 28 for a billing day of 31. Since 28 is not 31, a
    // Document holding 31 is written so the next cycle can return to day 31. A renewal that lands
    // on the day itself passes a null Document, which removes the member. Weekly cycles never keep
    // a billing day.
    write_renewal(row, renewed, cycle != Cycle::Weekly && renewed.isValid() && renewed.day() != day ? Document(day) : Document());
}

// A null value removes the member instead of storing a null, so a record without a billing day
// carries no such key.
void SubscriptionsTab::set_billing_member(int row, const std::string &key, const Document &value)
{
    if (value.is_null())
        model_->remove_member(row, key);
    else
        model_->set_member(row, key, value);
}

} // namespace oskavin
