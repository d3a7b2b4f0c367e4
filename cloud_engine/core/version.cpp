#include "cloud_engine/core/version.h"

namespace vev {

// Gives the module one exported symbol until the engine proper lands.
const char* cloud_engine_version() { return APP_VERSION; }

}  // namespace vev
