#include "app/start/module_load.h"

#include "app/start/display_platform.h"
#include "bridge_engine/mount/local_mount_manager.h"
#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"
#include "bridge_engine/records/external_disk_info.h"
#include "bridge_engine/records/multi_cloud_target.h"
#include "bridge_engine/records/target_file_item.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/drive/cloud_item.h"
#include "cloud_engine/drive/file_category.h"
#include "cloud_engine/drive/format_size.h"
#include "cloud_engine/onedrive_engine.h"
#include "cloud_engine/platform/open_path.h"
#include "cloud_engine/records/backup_profile.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace vev {

namespace {

QString g_base_dir;
std::exception_ptr g_load_failure;

QString folder_of_this_module()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<const void*>(&folder_of_this_module), &info) || !info.dli_fname)
        return QDir::currentPath();
    const QFileInfo file(QString::fromLocal8Bit(info.dli_fname));
    const QString resolved = file.canonicalFilePath();
    return resolved.isEmpty() ? file.absolutePath() : QFileInfo(resolved).absolutePath();
}

// The engine names the window is built from. Taking their addresses makes the dynamic loader bind each
// one when the module loads (the launcher loads with RTLD_NOW), so an engine without one fails the load.
// The records without functions of their own are bound by the types used below at build time.
struct EngineBindings {
    QString (MultiCloudTarget::*provider_label)() const;
    QString (TargetFileItem::*target_size_human)() const;
    std::optional<BackupProfile> (*backup_profile_from_json)(const nlohmann::ordered_json&);
    QString (CloudItem::*size_human)() const;
    QString (*classify_file_category)(const QString&, bool);
    QString (*format_size)(double);
    MessageResult (*open_path)(const QString&);
};

[[maybe_unused]] constexpr std::size_t bound_record_sizes =
    sizeof(ExternalDiskInfo) + sizeof(LocalMountManager) + sizeof(MultiCloudBridgeEngine) + sizeof(MultiCloudTarget) +
    sizeof(TargetFileItem) + PHOTO_EXTENSIONS.size() + VIDEO_EXTENSIONS.size() + sizeof(BackupProfile) +
    sizeof(CloudItem) + sizeof(OneDriveEngine);

// Data relocations: the loader resolves every one when it maps the module, whatever its binding mode.
[[gnu::used]] const EngineBindings g_engine_bindings{
    &MultiCloudTarget::provider_label, &TargetFileItem::size_human, &vev::backup_profile_from_json,
    &CloudItem::size_human,            &vev::classify_file_category, &vev::format_size,
    &vev::open_path,
};

// Runs while the launcher loads the module, before any Qt object exists. A static object of this file,
// defined after the values it sets, so they are initialised before it runs.
struct ApplicationModuleLoad {
    ApplicationModuleLoad();
};

ApplicationModuleLoad::ApplicationModuleLoad()
{
    try {
        apply_high_dpi_defaults(process_environment());
        _configure_display_platform();
        // The engine's folders and endpoint roots, once per process.
        initialise_engine_module();
        g_base_dir = folder_of_this_module();
    } catch (...) {
        g_load_failure = std::current_exception();
    }
}

const ApplicationModuleLoad g_module_load;

}  // namespace

const QString& BASE_DIR() { return g_base_dir; }

QString asset_path(const char* file_name)
{
    return QDir(QDir(BASE_DIR()).filePath(QStringLiteral("assets"))).filePath(QString::fromUtf8(file_name));
}

std::exception_ptr module_load_failure() { return g_load_failure; }

}  // namespace vev
