#pragma once

#include "billing/billing.h"
#include "store/document.h"
#include "store/record_texts.h"
#include "subscriptions/status_colours.h"

#include <QDate>
#include <QList>
#include <QString>

namespace oskavin {

// A record that needs attention: overdue, due today or within its own lead
// time (`remind_days`, SOON_DAYS by default).
struct AttentionItem {
    Nearness nearness;
    qint64 days_left;
    QString service; // as the table shows it
    QString status;  // the table's status text
    int remind_days = DEFAULT_REMIND_DAYS;
};

// The records of `records` (the subscriptions list, or null) that need
// attention on `today`, most urgent first: fewest days left first, the
// list's order among equals.
QList<AttentionItem> needing_attention(const QDate &today, RecordList records);

struct AttentionCounts {
    int overdue = 0;
    int today = 0;
    int soon = 0;
    // False once a package warns at a lead time other than SOON_DAYS: "soon"
    // then means each package's own.
    bool every_lead_default = true;
    bool any() const { return overdue + today + soon > 0; }
    // Counts one record `days_left` from its due date (none: no readable
    // date) that warns `remind_days` ahead.
    void add(std::optional<qint64> days_left, int remind_days);
    // The most urgent class present; Later when there is none.
    Nearness most_urgent() const;
};
// The items' lead times are the only ones these counts know.
AttentionCounts count_attention(const QList<AttentionItem> &items);
// The same counts straight from the records, without their texts; every
// record's lead time counts.
AttentionCounts count_attention(const QDate &today, RecordList records);

// "Lưu ý: 2 gói đã quá hạn, 1 gói hết hạn hôm nay, 3 gói sẽ hết hạn trong 7
// ngày tới.", leaving out a part whose count is 0; empty when all three are.
// With lead times of their own the last part reads "3 gói sắp hết hạn".
QString attention_line(const AttentionCounts &counts);

// What the desktop notification says.
inline constexpr int NOTIFICATION_LINES = 5;
QString notification_summary();
// Up to NOTIFICATION_LINES lines "{service}: {status}", then "… và {n} gói
// khác" for the rest; empty when nothing needs attention.
QString notification_body(const QList<AttentionItem> &items);

} // namespace oskavin
