#include "bridge_engine/records/target_file_item.h"

#include "cloud_engine/drive/format_size.h"

namespace vev {

QString TargetFileItem::size_human() const
{
    return is_folder ? QStringLiteral("Klasör") : format_size(static_cast<double>(size));
}

}  // namespace vev
