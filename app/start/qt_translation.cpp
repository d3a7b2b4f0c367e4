/*
 * Loads one translation file and registers it with the application, reporting whether both steps
 * worked.
 */
#include "app/start/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vev {

bool install_qt_translation(QCoreApplication& app, const QString& folder)
{
    const QString from = folder.isEmpty() ? QLibraryInfo::location(QLibraryInfo::TranslationsPath) : folder;
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_tr"), from) || !QCoreApplication::installTranslator(translator)) {
        // Deleted here because its parent would otherwise keep the unused translator until the
        // application ends.
        delete translator;
        return false;
    }
    return true;
}

}  // namespace vev
