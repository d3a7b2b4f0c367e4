/*
 * Gives the application the Fusion style and a palette filled from a fixed table of roles and
 * colours.
 */
#include "app/start/dark_palette.h"

#include <QApplication>
#include <QColor>

namespace vev {

QPalette make_dark_palette()
{
    struct RoleColour {
        QPalette::ColorRole role;
        const char* colour;
    };
    static constexpr RoleColour roles[] = {
        {QPalette::Window, "#1E1E1E"},      {QPalette::WindowText, "#EAEAEA"},
        {QPalette::Base, "#1E1E1E"},        {QPalette::AlternateBase, "#252525"},
        {QPalette::ToolTipBase, "#2C2C2C"}, {QPalette::ToolTipText, "#EAEAEA"},
        {QPalette::Text, "#EAEAEA"},        {QPalette::Button, "#2C2C2C"},
        {QPalette::ButtonText, "#EAEAEA"},  {QPalette::BrightText, "#FFFFFF"},
        {QPalette::Highlight, "#1473E6"},   {QPalette::HighlightedText, "#FFFFFF"},
    };
    QPalette palette;
    // Without a group argument setColor writes the active, inactive and disabled groups alike, so
    // disabled text gets the same #EAEAEA as enabled text.
    for (const RoleColour& rc : roles)
        palette.setColor(rc.role, QColor(QLatin1String(rc.colour)));
    return palette;
}

void _apply_dark_palette(QApplication& app)
{
    // Fusion paints from the palette, while a platform's native style may ignore some roles.
    app.setStyle(QStringLiteral("Fusion"));
    app.setPalette(make_dark_palette());
}

}  // namespace vev
