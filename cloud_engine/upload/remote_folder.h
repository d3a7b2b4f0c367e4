#pragma once

#include <QString>

namespace vev {

class OneDriveEngine;

// Makes the OneDrive folder `folder_path` (named `name`, inside `parent_path`) unless Graph already
// knows that path: looked up first and made with "fail", so repeated uploads and backup runs never
// leave "Name 1" twins beside it. The outcome is not looked at; what follows fails on its own.
void ensure_remote_folder(OneDriveEngine& engine, const QString& parent_path, const QString& folder_path,
                          const QString& name);

} // namespace vev
