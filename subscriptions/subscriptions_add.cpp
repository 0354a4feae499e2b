/*
 * Adds one package from the form. The service and expiry pass the shared refusal rules, the price
 * is read with its currency, then the cycle and lead time are read, and only members that differ
 * from their defaults go into the new record. A refusal shows a box, moves the focus to the field
 * and adds nothing. On success the record is appended and logged, and every field is reset to its
 * default.
 */
#include "subscriptions/subscriptions_tab.h"

#include "ui/boxes.h"
#include "billing/billing.h"
#include "store/client_store.h"
#include "store/document.h"
#include "text/text.h"
#include "subscriptions/entry_rules.h"
#include "subscriptions/subscriptions_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <tuple>

// The add: the form's fields under their rules, one new record, and the
// form made ready for the next package.

namespace oskavin {

void SubscriptionsTab::add_subscription()
{
    const QString service = trim_white_space(service_entry_->text());
    const QString expiry = trim_white_space(expiry_entry_->text());
    const QString note = trim_white_space(note_entry_->text());
    // After a refusal the keyboard is back in the field to mend.
    for (auto [typed, field, date] : {std::tuple(service, service_entry_, false), std::tuple(expiry, expiry_entry_, true)}) {
        // The service is checked before the expiry, so when both are refused only the service's
        // box shows and the service takes the focus.
        if (const auto refused = refusal(typed, true, date)) {
            ui::show_error(this, refused->title, refused->message);
            field->setFocus();
            return;
        }
    }
    Document record{{"service", service.toStdString()}, {"expiry", expiry.toStdString()}, {"note", note.toStdString()}};
    // What the package costs and when it renews, only where it is set.
    const QString typed_price = trim_white_space(price_entry_->text());
    if (!typed_price.isEmpty()) {
        const std::optional<QString> currency = parse_currency(currency_entry_->text());
        // The currency is read first because parse_amount is given has_cents of that currency.
        if (!currency) {
            ui::show_warning(this, QStringLiteral(u"Sai định dạng"),
                             QStringLiteral(u"Tiền tệ phải là mã ba chữ cái, ví dụ VND, USD hoặc EUR."));
            currency_entry_->setFocus();
            return;
        }
        const std::optional<qint64> amount = parse_amount(typed_price, has_cents(*currency));
        if (!amount) {
            const Refusal refused = price_refusal();
            ui::show_warning(this, refused.title, refused.message);
            price_entry_->setFocus();
            return;
        }
        record["price"] = price_member_text({*amount, *currency});
        // A price in VND stores no currency member.
        if (*currency != VND)
            record["currency"] = currency->toStdString();
    }
    // The combo index is clamped into CYCLES, so an index of -1, with nothing chosen, reads as
    // CYCLES[0].
    const Cycle cycle = CYCLES[std::clamp(cycle_entry_->currentIndex(), 0, int(std::size(CYCLES)) - 1)];
    if (cycle != Cycle::None) {
        record["cycle"] = cycle_member_text(cycle);
        // auto_renew is stored only with a cycle, so a ticked box with no cycle stores nothing.
        if (auto_renew_entry_->isChecked())
            record["auto_renew"] = true;
    }
    // An empty lead time is the default one.
    const QString typed_remind = trim_white_space(remind_entry_->text());
    bool number = true;
    // toInt clears number for text that is not a whole number, such as "3.5", and that text is
    // refused the same way as a value outside 0 to MAX_REMIND_DAYS.
    const int remind_days = typed_remind.isEmpty() ? DEFAULT_REMIND_DAYS : typed_remind.toInt(&number);
    if (!number || remind_days < 0 || remind_days > MAX_REMIND_DAYS) {
        ui::show_warning(this, QStringLiteral(u"Sai định dạng"),
                         QStringLiteral(u"Số ngày nhắc trước phải từ 0 đến 365."));
        remind_entry_->setFocus();
        return;
    }
    // Typing the default lead time stores the same record as leaving the field empty.
    if (remind_days != DEFAULT_REMIND_DAYS)
        record["remind_days"] = remind_days;
    model_->append_record(std::move(record));
    store_.add_log(QStringLiteral(u"Thêm gói số: %1 - hết hạn %2").arg(service, expiry));
    service_entry_->clear();
    expiry_entry_->clear();
    note_entry_->clear();
    price_entry_->clear();
    currency_entry_->setText(VND);
    cycle_entry_->setCurrentIndex(0);
    auto_renew_entry_->setChecked(false);
    remind_entry_->setText(QString::number(DEFAULT_REMIND_DAYS));
    refresh_subscriptions();
    // Ready for the next package.
    service_entry_->setFocus();
}

} // namespace oskavin
