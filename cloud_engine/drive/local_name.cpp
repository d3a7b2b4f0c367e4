/*
 * Decides whether a server-supplied name can serve as a single entry of a local folder, with
 * stricter rules when built for Windows.
 */
#include "cloud_engine/drive/local_name.h"

#include <QtGlobal>

namespace vev {

namespace {

#ifdef Q_OS_WIN
// CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension.
bool is_reserved_device_name(const QString& name)
{
    // Only the text before the first dot counts: "nul.tar.gz" gives "NUL", and "con .txt" gives
    // "CON" after trimming.
    const QString base = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    if (base == QLatin1String("CON") || base == QLatin1String("PRN") || base == QLatin1String("AUX") ||
        base == QLatin1String("NUL"))
        return true;
    // "COM7" is reserved, "COM0" and "COM10" are not; the length test also keeps at(3) in range.
    if (base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))))
        return base.at(3) >= QLatin1Char('1') && base.at(3) <= QLatin1Char('9');
    return false;
}
#endif

}  // namespace

bool is_safe_local_name(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
#ifdef Q_OS_WIN
        if (c == QLatin1Char(':'))
            return false;
#endif
    }
#ifdef Q_OS_WIN
    if (is_reserved_device_name(name))
        return false;
#endif
    return true;
}

}  // namespace vev
