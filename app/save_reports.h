#pragma once

#include "store/document_fwd.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

class QMessageBox;
class QWidget;

namespace oskavin {

struct SaveError;
struct StaleTemporaries;

namespace ui {
class BoxQueue;
}

// What the user is told of the saves: a run of failed saves once, until a
// save works again; another program's change to the file the first time;
// what earlier runs left; and the copies the saves at exit kept aside. It
// listens to the store from its construction; the store and the queue
// outlive it.
class SaveReports {
public:
    SaveReports(ClientStore &store, ui::BoxQueue &boxes);
    Q_DISABLE_COPY_MOVE(SaveReports)

    // The versions saves killed before this start swapped out, the write
    // cut short that the load undid, and the copies a run ended by a signal
    // kept aside with nobody to tell.
    void tell_earlier_runs(const StaleTemporaries &stale);

    // While the window closes, its own boxes tell: a failure is left to the
    // box that offers another try, and a copy kept aside waits for
    // tell_copies_made_at_exit().
    void set_exiting(bool exiting) { exiting_ = exiting; }
    // Why the last failed save failed, as the system said it.
    const QString &last_error() const { return last_error_; }
    // Tells the copies the saves at exit kept aside: in a box over `window`
    // while the user is there, else (`ending_by_signal`, which a signal
    // may set while a box is up) by marking them for the next start. `box`
    // is the box up meanwhile, which the signal closes.
    void tell_copies_made_at_exit(QWidget *window, const bool &ending_by_signal, QPointer<QMessageBox> &box);

private:
    void told_of_save(const SaveError *error);
    void told_of_change(const std::string &kept_as);
    // The box that names a copy kept aside, in the queue.
    void tell_copy_later(const std::string &copy);

    ClientStore &store_;
    ui::BoxQueue &boxes_;
    bool exiting_ = false;
    bool failure_told_ = false;
    bool change_told_ = false;
    QString last_error_;
    std::vector<std::string> copies_at_exit_;
    // The store's signals are connected to this; destroyed first, it
    // disconnects them before the members they use go.
    QObject listening_;
};

} // namespace oskavin
