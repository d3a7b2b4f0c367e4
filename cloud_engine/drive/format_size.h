#pragma once

#include <QString>

namespace vev {

// Short size text: "1023 B", "1.2 KB", "1.00 GB"; integers convert to double on the way in.
QString format_size(double num_bytes);

}  // namespace vev
