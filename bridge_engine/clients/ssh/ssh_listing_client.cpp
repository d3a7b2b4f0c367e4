/*
 * Turns one folder request into a run of the system's ssh program and its output into entries.
 * list() trims and checks the target, has arguments() build the command line, waits for the child
 * under a single deadline, then decodes what it printed for parse_long_listing. A refused login or
 * a failed command comes back as a failure listing, while a path with a NUL or a timeout throws.
 */
#include "bridge_engine/clients/ssh/ssh_listing_client.h"

#include "bridge_engine/clients/client_error.h"
#include "bridge_engine/clients/ssh/ssh_listing_parser.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTextCodec>

#include <algorithm>

namespace vev {

namespace {

// Tested after trimming, so only inner blanks count: "web 1" is refused. A leading "-" is refused
// because ssh reads such a word as an option.
bool valid_login_part(const QString& text)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char('-')))
        return false;
    const QVector<uint> cps = text.toUcs4();
    for (const uint c : cps)
        if (c < 32 || is_listing_space(c))
            return false;
    return true;
}

// Both outputs as the system's text encoding gives them, every line end read as LF.
QString decode_output(const QByteArray& bytes)
{
    QTextCodec* codec = QTextCodec::codecForLocale();
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0)
        throw TargetClientError("SSH çıktısı çözümlenemedi.");
    // CRLF goes first; the other way round each pair would turn into two line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

QStringList SshListingClient::arguments(int port, const QString& user, const QString& host, const QString& path)
{
    // Options must stand before "--"; after it ssh takes the destination and then the remote
    // command. BatchMode keeps ssh from waiting for a typed password. The path is quoted because a
    // remote shell parses the command: "my dir" is sent as ls -la 'my dir'.
    return {QStringLiteral("-p"),
            QString::number(port),
            QStringLiteral("-o"),
            QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"),
            QStringLiteral("ConnectTimeout=10"),
            QStringLiteral("--"),
            user + QLatin1Char('@') + host,
            QStringLiteral("ls -la ") + shell_quote_word(path)};
}

TargetListing SshListingClient::list(const MultiCloudTarget& target, const QString& remote_path) const
{
    const int port = target.port != 0 ? target.port : 22;
    const QString user = trim_listing_space(target.username);
    const QString host = trim_listing_space(target.host_or_path);
    if (!valid_login_part(user) || !valid_login_part(host))
        return TargetListing::failure(QStringLiteral("Geçersiz SFTP/SSH kullanıcı veya sunucu adı."));

    QString path = trim_listing_space(remote_path);
    if (path.isEmpty())
        path = QStringLiteral(".");
    // A NUL would cut the remote command short inside its quotes.
    if (path.contains(QChar(0)))
        throw TargetClientError("Geçersiz klasör yolu.");

    // One budget for starting and running, so the whole listing ends within it.
    const QDeadlineTimer deadline(timeout_ms_);
    QProcess child;
    child.setProgram(QStringLiteral("ssh"));
    child.setArguments(arguments(port, user, host, path));
    child.setStandardInputFile(QProcess::nullDevice());
    child.start();
    if (!child.waitForStarted(static_cast<int>(deadline.remainingTime()))) {
        const bool missing = child.error() == QProcess::FailedToStart;
        child.kill();
        child.waitForFinished(-1);
        throw TargetClientError(missing ? "ssh programı başlatılamadı." : "ssh programı zamanında başlamadı.");
    }
    // A spent deadline leaves 0 ms; the wait still gets 1.
    if (!child.waitForFinished(std::max(1, static_cast<int>(deadline.remainingTime())))) {
        child.kill();
        child.waitForFinished(-1);
        throw TargetClientError("SSH listelemesi zaman aşımına uğradı.");
    }
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();

    // ssh passes on the exit status of the remote ls and uses 255 for its own errors, so one test
    // covers both.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        const QString reason = trim_listing_space(decode_output(err));
        return TargetListing::failure(QStringLiteral("SFTP/SSH Hatası: ") +
                                      (reason.isEmpty() ? QStringLiteral("SSH anahtar doğrulaması gerekli.") : reason));
    }
    return TargetListing::success(parse_long_listing(decode_output(out), path));
}

}  // namespace vev
