#pragma once

#include <QObject>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace oskavin {

class ClientStore;

// The agreement screen, built in `screen` and living as long as it. Once the
// acceptance is recorded and its save tried, it calls `accepted`, which opens
// the main screen.
class EulaScreen : public QObject {
    Q_OBJECT
public:
    EulaScreen(QWidget *screen, ClientStore &store, std::function<void()> accepted);
    Q_DISABLE_COPY_MOVE(EulaScreen)

    // A failed save of the acceptance is told by the store's listener; the
    // acceptance waits in memory for the next save and the main screen opens.
    void accept_eula();
    bool agree_var() const;

    QLabel *heading = nullptr;
    QPlainTextEdit *text_area = nullptr;
    QCheckBox *agree_box = nullptr;
    QPushButton *accept_button = nullptr;

private:
    QWidget *screen_;
    ClientStore &store_;
    std::function<void()> accepted_;
};

} // namespace oskavin
