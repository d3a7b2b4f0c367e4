#pragma once

namespace vev {

class OneDriveEngine;

// Disk scan, target registry, target listing and cross backup over the window's OneDrive engine.
class MultiCloudBridgeEngine {
public:
    explicit MultiCloudBridgeEngine(OneDriveEngine& onedrive);
    MultiCloudBridgeEngine(const MultiCloudBridgeEngine&) = delete;
    MultiCloudBridgeEngine& operator=(const MultiCloudBridgeEngine&) = delete;

    OneDriveEngine& onedrive;  // shared with the window, never owned
};

}  // namespace vev
