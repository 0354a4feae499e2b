#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace oskavin {

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    QCoreApplication::quit();
}

} // namespace oskavin
