/*
 * Status labels fed by a SubscriptionsModel. ModelLine redraws its line after each refresh, and
 * gathers each burst of row and data signals into one queued update. AttentionLine shows the
 * overdue, due-today and soon counts, coloured by the most urgent class. TotalsLine shows the
 * model's totals text.
 */
#include "subscriptions/attention_line.h"

#include "billing/billing.h"
#include "subscriptions/attention.h"
#include "subscriptions/subscriptions_model.h"
#include "ui/guarded.h"
#include "ui/look.h"

#include <QPalette>

namespace oskavin {

ModelLine::ModelLine(const SubscriptionsModel *model, QWidget *parent) : QLabel(parent), model_(model)
{
    setTextFormat(Qt::PlainText);
    // The base only hides the label and connects signals; each derived constructor calls
    // update_line for the first text.
    hide();
    // One pass over the records per action: a change of some rows counts
    // once the handler has returned, unless the refresh that follows it has
    // counted already.
    connect(model, &SubscriptionsModel::refreshed, this, [this] { ui::guarded([this] { update_line(); }); });
    // The first signal sets update_due_ and queues one update; later signals see the flag and
    // queue nothing. update_line clears the flag, so a refresh that runs first turns the queued
    // call into a no-op.
    const auto soon = [this] {
        if (update_due_)
            return;
        update_due_ = true;
        QMetaObject::invokeMethod(
            this, [this] { ui::guarded([this] { if (update_due_) update_line(); }); }, Qt::QueuedConnection);
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, soon);
    connect(model, &QAbstractItemModel::rowsRemoved, this, soon);
    connect(model, &QAbstractItemModel::rowsMoved, this, soon);
    connect(model, &QAbstractItemModel::dataChanged, this, soon);
    connect(model, &QAbstractItemModel::layoutChanged, this, soon);
}

AttentionLine::AttentionLine(const SubscriptionsModel *model, QWidget *parent) : ModelLine(model, parent)
{
    setObjectName(QStringLiteral("attention_line"));
    setFont(ui::arial(10, true));
    setMargin(6);
    setAutoFillBackground(true);
    setAccessibleDescription(QStringLiteral(u"Số gói đã quá hạn, hết hạn hôm nay và sẽ hết hạn trong 7 ngày tới"));
    update_line();
}

void AttentionLine::update_line()
{
    update_due_ = false;
    counts_ = model_->attention_counts();
    const AttentionCounts &counts = counts_;
    const QString line = attention_line(counts);
    // updated is emitted both when the line hides and when it shows.
    if (line.isEmpty()) {
        hide();
        setText({});
        setAccessibleName({});
        Q_EMIT updated();
        return;
    }
    // Both colours are set, so the line stays readable under any style or
    // desktop colour scheme.
    const CellColours colours = nearness_colours(counts.most_urgent());
    QPalette shades = palette();
    shades.setColor(QPalette::Window, colours.background);
    shades.setColor(QPalette::WindowText, colours.text);
    setPalette(shades);
    setText(line);
    setAccessibleName(line);
    show();
    Q_EMIT updated();
}

} // namespace oskavin

namespace oskavin {

TotalsLine::TotalsLine(const SubscriptionsModel *model, QWidget *parent) : ModelLine(model, parent)
{
    setObjectName(QStringLiteral("totals_line"));
    setFont(ui::arial(10, true));
    setMargin(6);
    setAccessibleDescription(QStringLiteral(u"Tổng chi phí mỗi tháng và mỗi năm của các gói có giá và chu kỳ"));
    update_line();
}

void TotalsLine::update_line()
{
    update_due_ = false;
    const QString line = model_->totals_line();
    setText(line);
    setAccessibleName(line);
    // Empty totals hide the line; TotalsLine sets no colours of its own.
    setVisible(!line.isEmpty());
}

} // namespace oskavin
