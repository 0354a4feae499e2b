// The floor of the program's start-up and memory: a bare Qt window of the
// program's size, with one tab page, linked with Qt Widgets alone.

#include <QApplication>
#include <QTabWidget>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget root;
    root.setWindowTitle(QStringLiteral("bare window"));
    root.resize(1020, 720);
    auto *tabs = new QTabWidget(&root);
    tabs->addTab(new QWidget, QStringLiteral("1"));
    root.show();
    return app.exec();
}
