#pragma once

#include <QPalette>

class QApplication;

namespace vev {

// Exactly the twelve dark roles, each for every colour group; the rest as Qt makes a new palette.
QPalette make_dark_palette();

// Fusion style, then the dark palette.
void _apply_dark_palette(QApplication& app);

}  // namespace vev
