/*
 * Decides which subscription records need attention on a date, and turns this into counts, a
 * one-line summary and notification text. Each record is classed by its days_left and its own
 * remind lead through nearness_of_days. needing_attention builds the items that notification_body
 * and count_attention(items) read. count_attention(today, records) reaches the same counts through
 * AttentionCounts::add without building texts, and attention_line words them.
 */
#include "subscriptions/attention.h"

#include "subscriptions/subscription_status.h"

#include <algorithm>

namespace oskavin {

QList<AttentionItem> needing_attention(const QDate &today, RecordList records)
{
    QList<AttentionItem> items;
    // An invalid date gives no items rather than classing records against it.
    if (!today.isValid())
        return items;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RecordView record = records.view(i);
        const std::optional<qint64> days = days_left(today, record);
        // Records without a readable due date are left out.
        if (!days)
            continue;
        const int lead = record_remind_days(record).value;
        const Nearness near = nearness_of_days(*days, lead);
        if (near == Nearness::Later)
            continue;
        items.append({near, *days, record_cell_text(record, "service"), status_text(days), lead});
    }
    // Overdue records have negative days_left and so come first; stable_sort keeps the list's
    // order among equal counts.
    std::stable_sort(items.begin(), items.end(),
                     [](const AttentionItem &a, const AttentionItem &b) { return a.days_left < b.days_left; });
    return items;
}

Nearness AttentionCounts::most_urgent() const
{
    // Overdue outranks today, which outranks soon.
    if (overdue > 0)
        return Nearness::Overdue;
    if (today > 0)
        return Nearness::Today;
    return soon > 0 ? Nearness::Soon : Nearness::Later;
}

namespace {

void count_one(AttentionCounts &counts, Nearness nearness)
{
    switch (nearness) {
    case Nearness::Overdue:
        ++counts.overdue;
        break;
    case Nearness::Today:
        ++counts.today;
        break;
    case Nearness::Soon:
        ++counts.soon;
        break;
    case Nearness::Later:
        break;
    }
}

} // namespace

AttentionCounts count_attention(const QList<AttentionItem> &items)
{
    AttentionCounts counts;
    for (const AttentionItem &item : items) {
        count_one(counts, item.nearness);
        // Stays true only while every item warns at SOON_DAYS; an empty list leaves it true.
        counts.every_lead_default = counts.every_lead_default && item.remind_days == SOON_DAYS;
    }
    return counts;
}

AttentionCounts count_attention(const QDate &today, RecordList records)
{
    AttentionCounts counts;
    if (!today.isValid())
        return counts;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RecordView record = records.view(i);
        counts.add(days_left(today, record), record_remind_days(record).value);
    }
    return counts;
}

void AttentionCounts::add(std::optional<qint64> days_left, int remind_days)
{
    // The lead time counts even when the record has no readable date, although such a record falls
    // in no class.
    every_lead_default = every_lead_default && remind_days == SOON_DAYS;
    if (days_left)
        count_one(*this, nearness_of_days(*days_left, remind_days));
}

QString attention_line(const AttentionCounts &counts)
{
    QStringList parts;
    if (counts.overdue > 0)
        parts << QStringLiteral(u"%1 gói đã quá hạn").arg(counts.overdue);
    if (counts.today > 0)
        parts << QStringLiteral(u"%1 gói hết hạn hôm nay").arg(counts.today);
    // A fixed day count in the text holds only when every lead is SOON_DAYS. Otherwise "soon"
    // covers windows of different lengths, and the wording without a number is used.
    if (counts.soon > 0 && counts.every_lead_default)
        parts << QStringLiteral(u"%1 gói sẽ hết hạn trong %2 ngày tới").arg(counts.soon).arg(SOON_DAYS);
    else if (counts.soon > 0)
        parts << QStringLiteral(u"%1 gói sắp hết hạn").arg(counts.soon);
    if (parts.isEmpty())
        return {};
    return QStringLiteral(u"Lưu ý: ") + parts.join(QStringLiteral(u", ")) + QStringLiteral(u".");
}

QString notification_summary()
{
    return QStringLiteral(u"Gói cần gia hạn");
}

QString notification_body(const QList<AttentionItem> &items)
{
    QStringList lines;
    // Example: eight items give five lines, then a line for the other three; no items give an
    // empty string.
    const qsizetype shown = std::min<qsizetype>(items.size(), NOTIFICATION_LINES);
    for (qsizetype i = 0; i < shown; ++i)
        lines << items[i].service + QStringLiteral(u": ") + items[i].status;
    if (items.size() > shown)
        lines << QStringLiteral(u"… và %1 gói khác").arg(items.size() - shown);
    return lines.join(QLatin1Char('\n'));
}

} // namespace oskavin
