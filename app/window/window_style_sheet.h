#pragma once

#include <QString>

namespace vev {

// The window's one style sheet: a fixed head, the family exactly as given (unescaped), a fixed tail.
QString window_style_sheet(const QString& font_family);

}  // namespace vev
