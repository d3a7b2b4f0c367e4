/*
 * Holds the launcher's fixed texts: the instance name, the switches, the messages and the names
 * used in the install folder.
 */
#pragma once

namespace vev::texts {

inline constexpr const char* SINGLE_INSTANCE_NAME = "Local\\VEV_SINGLE_INSTANCE_vev-zuzi";
// Switches that skip the single-instance check, in test order.
inline constexpr const char* INSTANCE_SWITCHES[] = {
    "--vev-elevated-task", "--vev-root-helper", "--service",  "--install-service", "--uninstall-service",
    "--status",            "--headless",        "--self-test", "--screenshot",
};
// Used to find the window of the running copy, so it has to stay in step with the title the
// application gives its window.
inline constexpr const char* WINDOW_TITLE_PART = "Vev Zozod (OneDrive & Çoklu Zozod) v";
inline constexpr const char* ERROR_BOX_CAPTION = "Vev Zuzi - Başlatma Hatası";
// The launcher searches for the literal %ls and puts the detail in its place with a string
// replace, not with printf. The placeholder must stay, because the replace throws when the search
// finds nothing.
inline constexpr const char* RUNTIME_START_FAILURE = "Kurulum dosyaları eksik veya bozuk.\n\nTeknik ayrıntı: %ls";
inline constexpr const char* RUNTIME_START_FAILURE_DETAIL = "Uygulama çalışma ortamı başlatılamadı.";
inline constexpr const char* MODULE_LOAD_FAILURE = "Kurulum dosyaları eksik veya bozuk.\n\nTeknik ayrıntı:\n";

// Install-folder layout.
inline constexpr const char* LIB_FOLDER = "Lib";
inline constexpr const char* PACKAGE_FOLDER = "site-packages";
inline constexpr const char* ARCHIVE_SUFFIX = ".zip";
inline constexpr const char* QT_TOOLKIT_PACKAGE = "qt5_toolkit";
inline constexpr const char* LOG_FOLDER = "Virazir";
inline constexpr const char* LOG_FILE = "startup_error.log";
inline constexpr const char* APP_MODULE = "app";

}  // namespace vev::texts
