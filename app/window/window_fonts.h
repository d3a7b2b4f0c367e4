#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace vev {

// The first candidate (exact, case-sensitive match) among `installed`, else "Roboto".
QString pick_font_family(const QStringList& installed);
// The same over the families of Qt's font database; needs the application object.
QString pick_font_family();

// The bold font every label, button, field and menu of the window is given.
QFont reg_font(const QString& family, int size_pt);

}  // namespace vev
