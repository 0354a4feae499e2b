#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace oskavin {

// The window a completed countdown opens: kept above other windows, not
// modal, one per completed run. It comes up centred on the screen that holds
// the mouse pointer, raised and asking for attention, without taking the
// keyboard. It belongs to the main window, so it goes when the main window
// goes; its buttons close only this alert.
class BreakAlert : public QWidget {
    Q_OBJECT
public:
    explicit BreakAlert(QWidget *main_window);

    QLabel *heading = nullptr;
    QLabel *message = nullptr;
    QPushButton *snooze_button = nullptr;
    QPushButton *close_button = nullptr;

    // "Nhắc lại sau 5 phút" starts a countdown only when none runs, so it is
    // offered only then.
    void offer_snooze(bool offered);

Q_SIGNALS:
    // Once, as the alert closes: snoozed() when "Nhắc lại sau 5 phút" closed
    // it, dismissed() for any other close ("Đã hiểu", Escape, the window's
    // close). Neither when the main window's close ends the program and
    // the alert goes with it: nobody answered it then.
    void dismissed();
    void snoozed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool placed_ = false;
    bool snoozing_ = false;
    bool answered_ = false;
};

} // namespace oskavin
