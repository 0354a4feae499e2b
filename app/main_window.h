#pragma once

#include <QWidget>

namespace oskavin {

// The program's one main window, the frame assistive technology sees.
// What its close does (the last save, the program's end) is the
// application's to decide.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace oskavin
