#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace oskavin {

class ClientStore;

// The break reminder tab: minutes, the clock, start and stop, and the alert.
class TimerTab : public QObject {
    Q_OBJECT
public:
    TimerTab(QWidget *page, ClientStore &store, std::chrono::nanoseconds tick);
    ~TimerTab() override;

    void toggle_timer();
    bool timer_running() const;
    std::int64_t time_left() const;

    QLineEdit *minutes_entry = nullptr;
    QLabel *countdown_label = nullptr;
    QPushButton *timer_button = nullptr;

private:
    ClientStore &store_;
    std::chrono::nanoseconds tick_;
};

} // namespace oskavin
