#pragma once

#include <QString>

#include <set>

namespace vev {

class OneDriveEngine;

// Makes sure a OneDrive folder path exists, one part after the other from the root, before a file is
// uploaded into it. A part is looked up in its parent's listing without regard to letter case and made
// only when the listing shows no item of that name: the engine's folder creation would make a second
// folder under a changed name beside one that exists. One object lives for one watcher pass and
// remembers the folders it has seen, so a folder of many new files is listed once per pass.
class RemoteFolderChain {
public:
    explicit RemoteFolderChain(OneDriveEngine& engine) : engine_(engine) {}

    // Nothing is reported: the upload that follows fails on its own when the folder is not there.
    void ensure(const QString& folder_path);

private:
    OneDriveEngine& engine_;
    std::set<QString> present_;  // case-folded paths found or made during this pass
};

}  // namespace vev
