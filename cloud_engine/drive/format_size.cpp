#include "cloud_engine/drive/format_size.h"

#include "cloud_engine/core/number_format.h"

#include <cmath>

namespace vev {

QString format_size(double num_bytes)
{
    if (num_bytes < 1024.0) {
        // + 0.0 turns the -0.0 of trunc(-0.5) into 0.
        return format_fixed_q(std::trunc(num_bytes) + 0.0, 0) + QStringLiteral(" B");
    }
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = num_bytes;
    int unit = 0;
    for (;;) {
        value /= 1024.0;
        if (value < 1024.0 || unit == 3)
            break;
        ++unit;
    }
    // to_chars rounds the exact binary value, so a true tie (1.25) goes to the even digit.
    const int decimals = unit < 2 ? 1 : 2;
    return format_fixed_q(value, decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

}  // namespace vev
