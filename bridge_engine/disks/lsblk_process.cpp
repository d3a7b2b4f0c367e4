/*
 * Runs lsblk once and returns what it wrote to standard output. Starting and finishing share one
 * time budget, and error output is kept apart so that it cannot mix with the JSON.
 */
#include "bridge_engine/disks/lsblk_process.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

namespace vev {

std::optional<QByteArray> run_lsblk(int timeout_ms)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("lsblk"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess lsblk;
    lsblk.setProgram(program);
    lsblk.setArguments({QStringLiteral("-J"), QStringLiteral("-o"),
                        QStringLiteral("NAME,LABEL,SIZE,FSAVAIL,FSUSE%,MOUNTPOINT,RM,HOTPLUG,TYPE,MODEL,TRAN")});
    lsblk.setProcessChannelMode(QProcess::SeparateChannels);
    lsblk.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    lsblk.start(QIODevice::ReadOnly);
    if (!lsblk.waitForStarted(timeout_ms))
        return std::nullopt;
    const int left = timeout_ms - static_cast<int>(clock.elapsed());
    // A start that took 300 of 8000 ms leaves 7700. The test for zero or less comes first because
    // QProcess takes -1 as "wait without limit".
    if (left <= 0 || !lsblk.waitForFinished(left)) {
        lsblk.kill();
        // Gives the killed process up to a second to end before the QProcess is destroyed.
        lsblk.waitForFinished(1000);
        return std::nullopt;
    }
    return lsblk.readAllStandardOutput();
}

}  // namespace vev
