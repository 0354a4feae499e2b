/*
 * Builds a window-modal box showing one package's name above a spin box of reminder days, with
 * save and cancel buttons wired to accept and reject. The caller reads days() once the box is
 * accepted.
 */
#include "subscriptions/lead_time_box.h"

#include "billing/billing.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace oskavin {

LeadTimeBox::LeadTimeBox(const QString &service, int days, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("lead_time_box"));
    setWindowTitle(QStringLiteral(u"Nhắc trước"));
    // Like every box of the program, it holds up its own window only.
    setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(this);
    auto *name = new QLabel(service, this);
    // Plain text, so a service name that looks like markup is shown as typed.
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("lead_time_service"));
    column->addWidget(name);

    auto *row = new QFormLayout;
    days_ = new QSpinBox(this);
    days_->setObjectName(QStringLiteral("lead_time_days"));
    // A starting value outside 0 to MAX_REMIND_DAYS is clamped into range by setValue.
    days_->setRange(0, MAX_REMIND_DAYS);
    days_->setValue(days);
    auto *label = new QLabel(QStringLiteral(u"Nhắc trước (ngày):"), this);
    label->setBuddy(days_);
    days_->setAccessibleName(label->text());
    row->addRow(label, days_);
    column->addLayout(row);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *save = buttons->addButton(QStringLiteral(u"Lưu"), QDialogButtonBox::AcceptRole);
    save->setAccessibleName(save->text());
    // As the default button, it is what Return inside the box presses.
    save->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral(u"Hủy"), QDialogButtonBox::RejectRole);
    cancel->setAccessibleName(cancel->text());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    // The whole number is selected and focused so that typing replaces it at once.
    days_->selectAll();
    days_->setFocus(Qt::OtherFocusReason);
}

int LeadTimeBox::days() const
{
    // A number typed but not yet taken by the spin box counts as well.
    days_->interpretText();
    return days_->value();
}

} // namespace oskavin
