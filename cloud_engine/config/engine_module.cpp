/*
 * Builds one process-wide configuration on first use and hands it out by reference. The first
 * caller takes the mutex, snapshots the environment, has the folders set up, derives the service
 * URLs from that snapshot and stores the result; later callers get the same object. The upper-case
 * accessors at the end take the same path, so any of them can trigger the set-up. Environment
 * changes after that point do not reach the stored values.
 */
#include "cloud_engine/config/engine_module.h"

#include "cloud_engine/config/engine_constants.h"

#include <QDir>

#include <memory>
#include <mutex>

namespace vev {

namespace {

QString root_from(const QProcessEnvironment& env, const char* name, const char* fallback)
{
    // Trimming first makes a variable holding only blanks count as unset, so the fallback applies.
    const QString value = env.value(QString::fromLatin1(name)).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

QString without_trailing_slash(QString s)
{
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

std::mutex g_init_mutex;
std::unique_ptr<const EngineModuleConfig> g_config;

}  // namespace

EngineEndpoints make_engine_endpoints(const QProcessEnvironment& environment)
{
    EngineEndpoints e;
    e.login_root = root_from(environment, "VEV_LOGIN_ROOT", DEFAULT_LOGIN_ROOT);
    if (!e.login_root.endsWith(QLatin1Char('/')))
        e.login_root += QLatin1Char('/');
    const QString tenant_root = e.login_root + QLatin1String(MS_AUTH_TENANT);
    e.ms_auth_url = tenant_root + QLatin1String("/oauth2/v2.0/authorize");
    e.ms_token_url = tenant_root + QLatin1String("/oauth2/v2.0/token");
    e.ms_device_code_url = tenant_root + QLatin1String("/oauth2/v2.0/devicecode");
    e.native_redirect_uri = e.login_root + QLatin1String("common/oauth2/nativeclient");
    e.graph_root = without_trailing_slash(root_from(environment, "VEV_GRAPH_ROOT", DEFAULT_GRAPH_ROOT));
    e.graph_base_url = e.graph_root + QLatin1String(GRAPH_API_VERSION_PATH);
    e.gdrive_root = without_trailing_slash(root_from(environment, "VEV_GDRIVE_ROOT", DEFAULT_GDRIVE_ROOT));
    e.yandex_root = without_trailing_slash(root_from(environment, "VEV_YANDEX_ROOT", DEFAULT_YANDEX_ROOT));
    return e;
}

const EngineModuleConfig& initialise_engine_module()
{
    // Held for the whole set-up, so a second thread waits for the finished object instead of
    // setting up the folders again.
    std::lock_guard guard(g_init_mutex);
    if (!g_config) {
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        FolderSetupInput input;
#ifdef Q_OS_WIN
        input.platform = HostPlatform::windows;
#else
        input.platform = HostPlatform::other;
#endif
        input.environment = env;
        input.home = QDir::homePath();
        input.temp_dir = QDir::tempPath();
        auto config = std::make_unique<EngineModuleConfig>();
        config->home = input.home;
        config->folders = set_up_engine_folders(input);
        config->endpoints = make_engine_endpoints(env);
        // Stored only once every part is complete. If the folder set-up throws, g_config stays
        // empty and the next call tries again.
        g_config = std::move(config);
    }
    // The reference stays usable after the lock is released because a stored config is const and
    // is not replaced by later calls.
    return *g_config;
}

const EngineModuleConfig& engine_module_config() { return initialise_engine_module(); }

const QString& CONFIG_DIR() { return engine_module_config().folders.config_dir; }
const QString& CACHE_DIR() { return engine_module_config().folders.cache_dir; }
const QString& THUMB_CACHE_DIR() { return engine_module_config().folders.thumb_cache_dir; }
const QString& PREVIEW_CACHE_DIR() { return engine_module_config().folders.preview_cache_dir; }
const QString& TOKEN_FILE() { return engine_module_config().folders.token_file; }
const QString& SETTINGS_FILE() { return engine_module_config().folders.settings_file; }
const QString& BACKUP_PROFILES_FILE() { return engine_module_config().folders.backup_profiles_file; }
const QString& TRANSFER_HISTORY_FILE() { return engine_module_config().folders.transfer_history_file; }
const QString& MS_AUTH_URL() { return engine_module_config().endpoints.ms_auth_url; }
const QString& MS_TOKEN_URL() { return engine_module_config().endpoints.ms_token_url; }
const QString& MS_DEVICE_CODE_URL() { return engine_module_config().endpoints.ms_device_code_url; }
const QString& NATIVE_REDIRECT_URI() { return engine_module_config().endpoints.native_redirect_uri; }
const QString& GRAPH_BASE_URL() { return engine_module_config().endpoints.graph_base_url; }
const QString& GDRIVE_ROOT() { return engine_module_config().endpoints.gdrive_root; }
const QString& YANDEX_ROOT() { return engine_module_config().endpoints.yandex_root; }

}  // namespace vev
