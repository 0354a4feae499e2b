#include "app/main_window.h"
#include "app/oskavin_client.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The program takes no arguments of its own; only Qt's are read.
    QApplication application(argc, argv);
    oskavin::MainWindow root;
    oskavin::OskavinClient client(&root);
    root.show();
    return application.exec();
}
