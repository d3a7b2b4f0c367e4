/*
 * Picks the first preferred font family that is installed and builds bold fonts from a family
 * name.
 */
#include "app/window/window_fonts.h"

#include <QFontDatabase>
#include <QSet>

namespace vev {

QString pick_font_family(const QStringList& installed)
{
    static const char* const candidates[] = {"Roboto", "Noto Sans", "Inter",     "Ubuntu",
                                             "Cantarell", "DejaVu Sans", "Sans Serif"};
    // With "Ubuntu" and "Inter" installed the result is "Inter", because the candidates' order
    // decides and not that of the installed list.
    const QSet<QString> known(installed.begin(), installed.end());
    for (const char* candidate : candidates)
        if (known.contains(QLatin1String(candidate)))
            return QLatin1String(candidate);
    // Reached when no candidate is installed; Qt then substitutes a font for the name.
    return QStringLiteral("Roboto");
}

QString pick_font_family() { return pick_font_family(QFontDatabase().families()); }

QFont reg_font(const QString& family, int size_pt)
{
    QFont font(family, size_pt, QFont::Bold);
    font.setBold(true);
    font.setWeight(QFont::Bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferQuality));
    return font;
}

}  // namespace vev
