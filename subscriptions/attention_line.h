#pragma once

#include "subscriptions/attention.h"

#include <QLabel>

namespace oskavin {

class SubscriptionsModel;

// A line that sums up every record of the model and follows every change of
// its rows (a refill, an add, a delete, an edit): a refresh counts at once,
// a change of some rows once the handler has returned.
class ModelLine : public QLabel {
    Q_OBJECT
public:
    ModelLine(const SubscriptionsModel *model, QWidget *parent);

    virtual void update_line() = 0;

protected:
    const SubscriptionsModel *model_;
    bool update_due_ = false;
};

// The line above the table that says how many packages are overdue, expire
// today or expire soon, in the status column's tints; hidden while nothing
// needs attention.
class AttentionLine : public ModelLine {
    Q_OBJECT
public:
    AttentionLine(const SubscriptionsModel *model, QWidget *parent);

    void update_line() override;
    // What the line counted last.
    const AttentionCounts &counts() const { return counts_; }

Q_SIGNALS:
    // The line was counted again; its text may be the same.
    void updated();

private:
    AttentionCounts counts_;
};

// The line below the table with what the packages with a price and a cycle
// cost a month and a year; hidden while there is none.
class TotalsLine : public ModelLine {
    Q_OBJECT
public:
    TotalsLine(const SubscriptionsModel *model, QWidget *parent);

    void update_line() override;
};

} // namespace oskavin
