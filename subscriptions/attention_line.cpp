#include "subscriptions/attention_line.h"

#include "subscriptions/attention.h"
#include "subscriptions/subscriptions_model.h"
#include "ui/guarded.h"
#include "ui/look.h"

#include <QPalette>

namespace oskavin {

AttentionLine::AttentionLine(const SubscriptionsModel *model, QWidget *parent) : QLabel(parent), model_(model)
{
    setObjectName(QStringLiteral("attention_line"));
    setFont(ui::arial(10, true));
    setMargin(6);
    setAutoFillBackground(true);
    setTextFormat(Qt::PlainText);
    setAccessibleDescription(QStringLiteral(u"Số gói đã quá hạn, hết hạn hôm nay và sẽ hết hạn trong 7 ngày tới"));
    hide();
    const auto follow = [this] { ui::guarded([this] { update_line(); }); };
    connect(model, &QAbstractItemModel::modelReset, this, follow);
    connect(model, &QAbstractItemModel::rowsInserted, this, follow);
    connect(model, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(model, &QAbstractItemModel::rowsMoved, this, follow);
    connect(model, &QAbstractItemModel::dataChanged, this, follow);
    connect(model, &QAbstractItemModel::layoutChanged, this, follow);
    update_line();
}

void AttentionLine::update_line()
{
    const AttentionCounts counts = count_attention(model_->today(), model_->records());
    const QString line = attention_line(counts);
    if (line.isEmpty()) {
        hide();
        setText({});
        setAccessibleName({});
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
}

} // namespace oskavin
