#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace oskavin {

class ClientStore;

// The agreement screen. Once the acceptance is recorded and its save tried,
// it calls `accepted`, which opens the main screen. Its widgets carry object
// names ("heading", "text_area", "agree_box", "accept_button").
class EulaScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool agree_var READ agree_var)
public:
    EulaScreen(ClientStore &store, std::function<void()> accepted, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(EulaScreen)

    // A failed save of the acceptance is told by the store's listener; the
    // acceptance waits in memory for the next save and the main screen opens.
    void accept_eula();
    bool agree_var() const;

private:
    ClientStore &store_;
    QLabel *heading_ = nullptr;
    QPlainTextEdit *text_area_ = nullptr;
    QCheckBox *agree_box_ = nullptr;
    QPushButton *accept_button_ = nullptr;
    std::function<void()> accepted_;
};

} // namespace oskavin
