#pragma once

#include <QString>
#include <QStringList>

namespace vev {

enum class SpawnStdin { null_device, inherited };

// Starts `program` with `arguments` (argv[0] is `program` as given) without a shell, detached: a
// session of its own, stdout/stderr (and stdin unless asked to keep ours) on /dev/null, none of our
// other descriptors, never waited for. A program without "/" is looked up on PATH. Returns 0 or an
// errno value. Any thread may call it.
int spawn_detached(const QString& program, const QStringList& arguments,
                   SpawnStdin stdin_mode = SpawnStdin::null_device);

}  // namespace vev
