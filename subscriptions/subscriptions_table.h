#pragma once

#include <QHash>
#include <QString>
#include <QTableView>

class QAbstractItemModel;
class QStyle;

namespace oskavin {

// The table of packages: every row selected whole, the columns at their
// widths with the note taking the rest, a heading's sort that can be cleared,
// and room asked for a number of rows.
class SubscriptionsTable : public QTableView {
public:
    SubscriptionsTable(QAbstractItemModel *rows, QWidget *parent);

    QSize sizeHint() const override;

    // The status column starts at its usual width and widens to its longest
    // text where the font needs more, so that no status is cut.
    void fit_status_column();

private:
    // Each distinct status text is measured once while the font, the style
    // and the screen's resolution stay the same.
    struct MeasuredFor {
        QString font;
        const QStyle *style = nullptr;
        int dpi = 0;
        bool operator==(const MeasuredFor &) const = default;
    };
    MeasuredFor measured_for_;
    QHash<QString, int> widths_;
};

} // namespace oskavin
