/*
 * Derives the size text on demand; a folder's own size is ignored, and a child_count of 0, also
 * the default, gives plain "Klasör".
 */
#include "cloud_engine/drive/cloud_item.h"

#include "cloud_engine/drive/format_size.h"
#include "cloud_engine/core/number_format.h"

namespace vev {

QString CloudItem::size_human() const
{
    if (is_folder) {
        if (child_count == 0)
            return QStringLiteral("Klasör");
        return format_integer_q(child_count) + QStringLiteral(" öğe");
    }
    return format_size(double(size));
}

}  // namespace vev
