#pragma once

#include <QLabel>

namespace oskavin {

class SubscriptionsModel;

// The line above the table that says how many packages are overdue, expire
// today or expire soon, in the status column's tints. It follows every
// change of the model's rows (a refill, an add, a delete, an edit) and is
// hidden while nothing needs attention.
class AttentionLine : public QLabel {
    Q_OBJECT
public:
    AttentionLine(const SubscriptionsModel *model, QWidget *parent);

    void update_line();

private:
    const SubscriptionsModel *model_;
    bool update_due_ = false;
};

} // namespace oskavin
