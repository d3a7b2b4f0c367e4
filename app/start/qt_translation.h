#pragma once

#include <QString>

class QCoreApplication;

namespace vev {

// Qt's own texts (message box buttons, the folder picker) in Turkish, whatever the system locale: loads
// qtbase_tr.qm from `folder` (Qt's translations folder by default) into a translator owned by `app`.
// Without the file the program goes on in Qt's English; returns whether the translation was installed.
bool install_qt_translation(QCoreApplication& app, const QString& folder = QString());

}  // namespace vev
