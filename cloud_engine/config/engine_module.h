#pragma once

#include "cloud_engine/config/engine_folders.h"

#include <QProcessEnvironment>
#include <QString>

namespace vev {

struct EngineEndpoints {
    QString login_root;  // with its trailing "/"
    QString ms_auth_url;
    QString ms_token_url;
    QString ms_device_code_url;
    QString native_redirect_uri;
    QString graph_root;  // scheme, host and port, no version
    QString graph_base_url;
    QString gdrive_root;
    QString yandex_root;
};

// The published endpoints, or the test roots VEV_LOGIN_ROOT, VEV_GRAPH_ROOT, VEV_GDRIVE_ROOT, VEV_YANDEX_ROOT.
EngineEndpoints make_engine_endpoints(const QProcessEnvironment& environment);

struct EngineModuleConfig {
    QString home;
    EngineFolders folders;
    EngineEndpoints endpoints;
};

// Sets up the folders and reads the endpoint roots, once per process; later calls return the same values.
// The app calls it when it loads the module; the engine's constructor calls it too, so nothing depends on
// who comes first. Throws StateFileError when not even the temp fallback folders can be made.
const EngineModuleConfig& initialise_engine_module();

// The module's values after initialisation (initialises on first use).
const EngineModuleConfig& engine_module_config();

// The module constants under their own names; fixed once initialised.
const QString& CONFIG_DIR();
const QString& CACHE_DIR();
const QString& THUMB_CACHE_DIR();
const QString& PREVIEW_CACHE_DIR();
const QString& TOKEN_FILE();
const QString& SETTINGS_FILE();
const QString& BACKUP_PROFILES_FILE();
const QString& TRANSFER_HISTORY_FILE();
const QString& MS_AUTH_URL();
const QString& MS_TOKEN_URL();
const QString& MS_DEVICE_CODE_URL();
const QString& NATIVE_REDIRECT_URI();
const QString& GRAPH_BASE_URL();
const QString& GDRIVE_ROOT();
const QString& YANDEX_ROOT();

}  // namespace vev
