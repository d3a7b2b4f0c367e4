#pragma once

namespace vev {

// Identity platform and Graph. The roots below are the published services; tests point the engine
// elsewhere through VEV_LOGIN_ROOT and VEV_GRAPH_ROOT (read once, see engine_module.h).
inline constexpr const char* MS_AUTH_TENANT = "common";
inline constexpr const char* DEFAULT_LOGIN_ROOT = "https://login.microsoftonline.com/";
inline constexpr const char* DEFAULT_GRAPH_ROOT = "https://graph.microsoft.com";
inline constexpr const char* GRAPH_API_VERSION_PATH = "/v1.0";
inline constexpr const char* DEFAULT_GDRIVE_ROOT = "https://www.googleapis.com";
inline constexpr const char* DEFAULT_YANDEX_ROOT = "https://webdav.yandex.ru";

// Public client registrations (not secrets): the loopback browser sign-in, and the device-code and
// native-redirect sign-ins.
inline constexpr const char* DEFAULT_CLIENT_ID = "61e183bb-3560-4a65-ba7b-afef9d1a5bf9";
inline constexpr const char* DEFAULT_REDIRECT_URI = "http://localhost:53682/";
inline constexpr const char* DEFAULT_SCOPES =
    "Files.Read Files.ReadWrite Files.Read.All Files.ReadWrite.All offline_access";
inline constexpr const char* NATIVE_CLIENT_ID = "759fc81f-5eaf-4780-bdb0-bd5ddf119946";
inline constexpr const char* NATIVE_SCOPES = "Files.ReadWrite Files.ReadWrite.All Sites.Read.All offline_access";

// Folder and file names inside the configuration and cache folders.
inline constexpr const char* CONFIG_FOLDER_NAME_WINDOWS = "RER_UDURU";
inline constexpr const char* CONFIG_FOLDER_NAME_OTHER = "rer-uduru";
inline constexpr const char* TEMP_FALLBACK_PREFIX = "rer-uduru-";
inline constexpr const char* THUMB_CACHE_NAME = "thumbnails";
inline constexpr const char* PREVIEW_CACHE_NAME = "previews";
inline constexpr const char* TOKEN_FILE_NAME = "onedrive_token.json";
inline constexpr const char* SETTINGS_FILE_NAME = "settings.json";
inline constexpr const char* BACKUP_PROFILES_FILE_NAME = "backup_profiles.json";
inline constexpr const char* TRANSFER_HISTORY_FILE_NAME = "transfer_history.json";

// Credential-store entry of the refresh token.
inline constexpr const char* SECRET_SERVICE_NAME = "rer-uduru";
inline constexpr const char* REFRESH_TOKEN_SECRET_KEY = "onedrive_refresh_token";

}  // namespace vev
