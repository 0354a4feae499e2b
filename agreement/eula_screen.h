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
// acceptance is saved it calls `accepted`, which opens the main screen.
class EulaScreen : public QObject {
    Q_OBJECT
public:
    EulaScreen(QWidget *screen, ClientStore &store, std::function<void()> accepted);
    Q_DISABLE_COPY_MOVE(EulaScreen)

    // Throws SaveError when the acceptance could not be saved; the screen
    // stays and a later press tries again.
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
