#include "cloud_engine/platform/open_path.h"

#include "cloud_engine/net/url_codec.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#else
#include "cloud_engine/platform/detached_spawn.h"

#include <cerrno>
#endif

namespace vev {

namespace {

// Messages end up in the status line: an address loses its query, fragment and user part
// (a sign-in address carries its state there). Local paths are shown whole.
QString shown(const QString& target)
{
    const int sep = target.indexOf(QLatin1String("://"));
    if (sep <= 0)
        return target;
    for (int i = 0; i < sep; ++i) {
        const ushort u = target.at(i).unicode();
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        const bool other = (u >= '0' && u <= '9') || u == '+' || u == '.' || u == '-';
        if (!(letter || (i > 0 && other)))
            return target;
    }
    return QString::fromStdString(strip_url_secrets(target.toStdString()));
}

MessageResult opened(const QString& target)
{
    return MessageResult::success(QLatin1Char('\'') + shown(target) + QStringLiteral("' açıldı."));
}

MessageResult not_opened(const QString& target, const QString& reason)
{
    return MessageResult::failure(QLatin1Char('\'') + shown(target) + QStringLiteral("' açılamadı: ") + reason);
}

#ifndef Q_OS_WIN
// The failure is the opener's, not the target's: name the program and say why it did not start.
QString opener_not_started(const QString& opener, int err)
{
    const QString program = QLatin1Char('\'') + opener + QLatin1Char('\'');
    if (err == ENOENT)
        return QStringLiteral("Dosyaları açan sistem programı ") + program +
               QStringLiteral(" bulunamadı; bu sistemde kurulu değil.");
    if (err == EACCES || err == EPERM)
        return QStringLiteral("Dosyaları açan sistem programı ") + program +
               QStringLiteral(" başlatılamadı: çalıştırma izni yok.");
    return QStringLiteral("Dosyaları açan sistem programı ") + program + QStringLiteral(" başlatılamadı: ") +
           qt_error_string(err);
}
#endif

}  // namespace

MessageResult open_path(const QString& path_or_url)
{
    const QString target = path_or_url;
    try {
#ifdef Q_OS_WIN
        // The shell's default verb: what a double-click in the file manager would do.
        const auto code = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr,
            reinterpret_cast<LPCWSTR>(target.utf16()), nullptr, nullptr, SW_SHOWNORMAL));
        if (code > 32)
            return opened(target);
        const DWORD err = GetLastError();
        return not_opened(target, qt_error_string(err != 0 ? int(err) : int(code)));
#else
#ifdef Q_OS_MACOS
        const char* opener = "open";
#else
        const char* opener = "xdg-open";
#endif
        const int rc = spawn_detached(QString::fromLatin1(opener), {target});
        if (rc != 0)
            return not_opened(target, opener_not_started(QString::fromLatin1(opener), rc));
        return opened(target);
#endif
    } catch (const std::exception& e) {
        return not_opened(target, QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace vev
