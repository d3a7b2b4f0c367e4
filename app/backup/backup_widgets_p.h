#pragma once
// Small widget helpers shared by the backup center and the history page.

#include "app/window/plain_text_widgets.h"

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace vev::backup {

inline const QColor GREEN{QStringLiteral("#34D399")};
inline const QColor BLUE{QStringLiteral("#6CB4FF")};
inline const QColor PURPLE{QStringLiteral("#A78BFA")};
inline const QColor RED{QStringLiteral("#F87171")};

using vev::show_plain_box;

inline QString menu_text(const QString& name) { return plain_menu_text(name); }

}  // namespace vev::backup
