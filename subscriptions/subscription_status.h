#pragma once

#include "store/document.h"
#include "store/written_record.h"

#include <QDate>
#include <QString>

#include <optional>

namespace oskavin {

// The text of one field of a record as the table shows it: the text itself,
// nothing for a missing field, and the JSON of any other value.
QString record_text(const RecordView &record, const char *key);
// The same, cut to what a table cell shows (shown_text); the file keeps it whole.
QString record_cell_text(const RecordView &record, const char *key);

// The record's expiry date; nothing when it holds no readable one.
std::optional<QDate> expiry_date(const RecordView &record);

// Days from `today` to the record's due date (its expiry, or for a package
// that renews by itself its next renewal), negative once it has passed;
// nothing when the record holds no readable expiry date.
std::optional<qint64> days_left(const QDate &today, const RecordView &record);

// "Quá hạn n ngày", "Hết hạn hôm nay", "n ngày", or "Sai ngày" when the record
// holds no readable expiry date.
QString subscription_status(const QDate &today, const RecordView &record);
// The same text from the days left, as days_left() gives them.
QString status_text(std::optional<qint64> days_left);
// The status cell's tooltip: its text, and for a package that renews by
// itself the date it next renews.
QString status_tooltip(const QDate &today, const RecordView &record);

// The price cell's text for its editor: the amount with its currency
// ("79.000 ₫", "10 USD"), empty when there is none or it cannot be read.
QString price_edit_text(const RecordView &record);

} // namespace oskavin
