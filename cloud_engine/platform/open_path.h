#pragma once

#include "cloud_engine/core/result.h"

#include <QString>

namespace vev {

// Hands a local file, folder or web address to the system's default handler and returns as
// soon as the handler has started. Success carries "'<target>' açıldı.", failure
// "'<target>' açılamadı: <reason>". Never throws; any thread may call it.
MessageResult open_path(const QString& path_or_url);

}  // namespace vev
