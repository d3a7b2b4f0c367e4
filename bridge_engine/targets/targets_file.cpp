#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

#include "bridge_engine/records/bridge_constants.h"
#include "bridge_engine/targets/targets_file_reader.h"
#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/json_state_file.h"
#include "cloud_engine/core/number_format.h"

#include <QDir>
#include <QFile>

#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <sys/stat.h>

namespace vev {

namespace {

enum class FileState { missing, whole, not_whole };

struct StoredTargets {
    FileState state = FileState::missing;
    std::vector<MultiCloudTarget> targets;
};

StoredTargets read_targets_file(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? FileState::missing : FileState::not_whole, {}};
    if (!S_ISREG(st.st_mode))
        return {FileState::not_whole, {}};
    std::ifstream in(native.toStdString(), std::ios::binary);
    if (!in)
        return {FileState::not_whole, {}};
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return {FileState::not_whole, {}};
    TargetsFileContent content = parse_targets_file(bytes);
    return {content.whole ? FileState::whole : FileState::not_whole, std::move(content.targets)};
}

// The credential entry of each target, by position. Ids may repeat in a file written by hand; a repeated
// id gets an entry of its own ("#2", "#3", …) so that one target's password never goes to another's server.
std::vector<QString> credential_keys(const std::vector<MultiCloudTarget>& targets)
{
    std::map<QString, int> seen;
    std::vector<QString> keys;
    keys.reserve(targets.size());
    for (const MultiCloudTarget& t : targets) {
        const int n = ++seen[t.id];
        QString key = QStringLiteral("multicloud_target:") + t.id;
        if (n > 1)
            key += QLatin1Char('#') + format_integer_q(n);
        keys.push_back(std::move(key));
    }
    return keys;
}

const QString& not_stored_notice()
{
    static const QString text = QStringLiteral(
        "⚠ Parola deposuna ulaşılamadı: hedef parolaları dosyaya yazılmadı, yalnızca program kapanana kadar "
        "bellekte tutuluyor.");
    return text;
}

const QString& not_read_notice()
{
    static const QString text =
        QStringLiteral("⚠ Parola deposuna ulaşılamadı: bazı hedeflerin parolaları okunamadı.");
    return text;
}

}  // namespace

std::vector<MultiCloudTarget> MultiCloudBridgeEngine::load_targets()
{
    const QString& path = MULTICLOUD_FILE();
    std::lock_guard file_guard(lock_for(path));
    StoredTargets stored = read_targets_file(path);
    const std::vector<QString> keys = credential_keys(stored.targets);

    bool store_reachable = secret_store_ != nullptr;
    bool some_unread = false;
    for (std::size_t i = 0; i < stored.targets.size(); ++i) {
        MultiCloudTarget& t = stored.targets[i];
        // A secret written in the clear by an older save is the target's secret.
        if (!t.secret_or_token.isEmpty())
            continue;
        {
            std::lock_guard guard(secrets_mutex_);
            const auto it = session_secrets_.find(keys[i]);
            if (it != session_secrets_.end()) {
                t.secret_or_token = QString::fromStdString(it->second);
                continue;
            }
        }
        if (!store_reachable)
            continue;
        const SecretStore::ReadResult read = secret_store_->read_secret(keys[i]);
        if (read.status == SecretStore::Status::ok) {
            t.secret_or_token = QString::fromStdString(read.value);
        } else if (read.status == SecretStore::Status::unavailable) {
            // One wait for a store that does not answer is enough for the whole list.
            store_reachable = false;
            some_unread = true;
        }
    }
    if (some_unread && tell_once(told_not_read_))
        add_notice(not_read_notice());
    return std::move(stored.targets);
}

void MultiCloudBridgeEngine::save_targets(const std::vector<MultiCloudTarget>& targets)
{
    const QString& path = MULTICLOUD_FILE();
    // Serialised before anything changes, so a value that cannot be written touches neither store nor file.
    const std::string bytes = targets_file_bytes(targets);
    const std::vector<QString> keys = credential_keys(targets);

    std::lock_guard file_guard(lock_for(path));
    const StoredTargets before = read_targets_file(path);

    // Secrets first: should the file write fail, the old file still names these targets.
    bool store_reachable = secret_store_ != nullptr;
    bool some_unstored = false;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::string secret = targets[i].secret_or_token.toStdString();
        // An empty secret leaves the entry alone: a load that could not reach the store hands one back.
        if (secret.empty())
            continue;
        const bool stored =
            store_reachable && secret_store_->write_secret(keys[i], secret) == SecretStore::Status::ok;
        if (!stored)
            store_reachable = false;
        std::lock_guard guard(secrets_mutex_);
        if (stored) {
            session_secrets_.erase(keys[i]);
        } else {
            session_secrets_[keys[i]] = secret;
            some_unstored = true;
        }
    }

    if (before.state == FileState::not_whole) {
        const QString moved = move_aside_bad_file(path);
        if (moved.isEmpty())
            throw StateFileError("Okunamayan hedefler dosyası kenara alınamadı: '" + path.toStdString() + "'");
        add_notice(QStringLiteral("⚠ Bozuk hedefler dosyası kenara alındı: ") + QDir::toNativeSeparators(moved));
    }
    write_file_atomically(path, bytes, StateFileMode::owner_only);
    ::chmod(QFile::encodeName(path).constData(), 0600);

    // A target that is no longer listed takes its credential entry with it.
    const std::set<QString> kept(keys.begin(), keys.end());
    for (const QString& key : credential_keys(before.targets)) {
        if (kept.count(key))
            continue;
        {
            std::lock_guard guard(secrets_mutex_);
            session_secrets_.erase(key);
        }
        if (secret_store_)
            secret_store_->delete_secret(key);
    }

    if (some_unstored && tell_once(told_not_stored_))
        add_notice(not_stored_notice());
}

bool MultiCloudBridgeEngine::tell_once(bool& told)
{
    std::lock_guard guard(secrets_mutex_);
    return !std::exchange(told, true);
}

void MultiCloudBridgeEngine::add_notice(const QString& text)
{
    std::lock_guard guard(secrets_mutex_);
    notice_ += (notice_.isEmpty() ? QString() : QStringLiteral(" ")) + text;
}

QString MultiCloudBridgeEngine::take_notice()
{
    std::lock_guard guard(secrets_mutex_);
    QString notice;
    notice.swap(notice_);
    return notice;
}

}  // namespace vev
