#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace oskavin::ui {

// The text caret blinks while the user works and rests, shown, once no key
// or button has been pressed for `rest`: a blink that goes on for ever wakes
// the program many times a second for nothing. The next key or click starts
// it blinking again. One at a time, for the whole application.
class CaretRest final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds REST{10000};

    // Watches the whole application's input while `parent` lives.
    explicit CaretRest(QObject *parent, std::chrono::milliseconds rest = REST);
    ~CaretRest() override;
    Q_DISABLE_COPY_MOVE(CaretRest)

    bool resting() const { return resting_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rest();
    void wake();

    QTimer quiet_;
    // The blink the user's settings give; set again at each waking.
    int flash_time_;
    bool resting_ = false;
};

} // namespace oskavin::ui
