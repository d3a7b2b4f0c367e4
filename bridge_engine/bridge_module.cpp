/*
 * Makes the bridge engine report the cloud engine's version.
 */
#include "cloud_engine/core/version.h"

namespace vev {

const char* cloud_engine_version();

const char* bridge_engine_version() { return cloud_engine_version(); }

}  // namespace vev
