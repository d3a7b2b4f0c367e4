/*
 * Gives the fuzz targets a process-wide private environment and a way to put input on disk. The
 * variables are set before the engine module is initialised, so targets that use its paths call
 * prepare_process() first.
 */
#include "tests/fuzz/fuzz_support.h"

#include "cloud_engine/config/engine_module.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzz {

void prepare_process()
{
    // The static's initialiser runs once, so repeated calls change nothing. The process id in the
    // path keeps parallel fuzzers apart.
    static const bool done = [] {
        const std::string home = "/tmp/vev-fuzz-home-" + std::to_string(::getpid());
        QDir().mkpath(QString::fromStdString(home));
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // A closed port: sign-in texts that look like codes fail at once instead of leaving the machine.
        ::setenv("VEV_LOGIN_ROOT", "http://127.0.0.1:9/", 1);
        ::setenv("VEV_GRAPH_ROOT", "http://127.0.0.1:9", 1);
        ::setenv("VEV_GDRIVE_ROOT", "http://127.0.0.1:9", 1);
        ::setenv("VEV_YANDEX_ROOT", "http://127.0.0.1:9", 1);
        vev::initialise_engine_module();
        return true;
    }();
    (void)done;
}

void write_file(const QString& path, std::string_view content)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content.data(), static_cast<qint64>(content.size()));
}

}  // namespace fuzz
