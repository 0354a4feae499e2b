/*
 * Loads Qt's Vietnamese translation from the program's resources and installs it on the
 * application, tracing a failure.
 */
#include "app/desktop/qt_translation.h"

#include "text/trace.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

namespace oskavin {

bool install_qt_translation(QCoreApplication &application)
{
    auto *translator = new QTranslator(&application);
    if (translator->load(QStringLiteral(":/translations/qtbase_vi.qm")) && application.installTranslator(translator))
        return true;
    trace_failure("Qt's own texts stay untranslated", "the translation could not be loaded");
    // Deleted at once instead of living on as the application's child until it ends.
    delete translator;
    return false;
}

} // namespace oskavin
