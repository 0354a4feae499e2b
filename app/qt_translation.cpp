/*
 * Loads Qt's own Vietnamese strings from the resources and installs them on the application; false
 * when either step fails.
 */
#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

namespace oskavin {

bool install_qt_translation(QCoreApplication &application)
{
    auto *translator = new QTranslator(&application);
    if (translator->load(QStringLiteral(":/translations/qtbase_vi.qm")) && application.installTranslator(translator))
        return true;
    // A translator that failed is deleted at once rather than left as the application's child.
    delete translator;
    return false;
}

} // namespace oskavin
