#pragma once

#include <QWidget>

namespace oskavin {

// The program's one main window. Closing it ends the program, whatever other
// windows are still open.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;
};

} // namespace oskavin
