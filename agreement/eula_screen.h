#pragma once

#include <QObject>

#include <functional>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace oskavin {

class ClientStore;

// The agreement screen; on acceptance it calls `accepted`, which opens the
// main screen.
class EulaScreen : public QObject {
    Q_OBJECT
public:
    EulaScreen(QWidget *screen, ClientStore &store, std::function<void()> accepted);

    void accept_eula();
    bool agree_var() const;

    QPlainTextEdit *text_area = nullptr;
    QCheckBox *agree_box = nullptr;
    QPushButton *accept_button = nullptr;

private:
    QWidget *screen_;
    ClientStore &store_;
    std::function<void()> accepted_;
};

} // namespace oskavin
