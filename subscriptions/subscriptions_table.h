#pragma once

#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QTableView>

#include <utility>

class QAbstractItemModel;
class QLabel;
class QStyle;

namespace oskavin {

class SubscriptionsModel;

// The table of packages: every row selected whole, the columns at their
// widths with the note taking the rest, a heading's sort that can be cleared,
// and room asked for a number of rows.
class SubscriptionsTable : public QTableView {
public:
    SubscriptionsTable(QAbstractItemModel *rows, QWidget *parent);

    QSize sizeHint() const override;

    // The status column starts at its usual width and widens to the longest
    // status of `records` (the rows this table shows, in another order)
    // where the font needs more, so that no status is cut.
    void fit_status_column(const SubscriptionsModel &records);

    // A new layout of the rows repaints the view only where what it shows
    // may have changed: rows added or removed out of sight leave the rows
    // in view as they are, and each change of a row's data repaints that row.
    void doItemsLayout() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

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

    // What the view shows after a layout or a resize: its size and offsets,
    // where its columns start, and the rows in view, top to bottom, each
    // followed through any change of the rows, with its place. Any change of the rows
    // lays the view out again; the rest (a row's data, a scroll, a resize)
    // repaints what it changes.
    struct Shown {
        QSize size;
        // The scroll bar's place, which the header's offset follows.
        int scrolled = -1;
        int offset = -1;
        int sideways = -1;
        QList<int> columns;
        QList<std::pair<QPersistentModelIndex, int>> rows;
        bool operator==(const Shown &) const = default;
    };
    Shown shown() const;
    Shown laid_out_;
};

// Holds a line below the table whose text follows every refill, so that a
// new text repaints the line alone: the holder has no layout, and asks the
// tab for room again only when the line needs more or less of it, or shows
// or hides. The line is shown whole at every width, as in a layout.
class LineHolder : public QWidget {
public:
    LineHolder(QLabel *line, QWidget *parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Shows or hides the holder with its line, and asks for the room the
    // line needs where the tab gave it another.
    void follow_line();

    QLabel *line_;
    // What the holder last told the tab.
    mutable QSize told_hint_;
    mutable QSize told_minimum_;
};

} // namespace oskavin
