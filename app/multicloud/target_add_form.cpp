#include "app/multicloud/target_add_form.h"

#include "cloud_engine/config/engine_module.h"

#include <QComboBox>
#include <QLineEdit>

#include <array>

namespace vev {

namespace {

// By position, as the combo lists them.
constexpr std::array<const char*, 6> kProviderCodes = {"yandex_disk", "google_drive", "webdav", "ftp", "sftp", "usb_disk"};

int port_for(const QString& provider)
{
    if (provider == QLatin1String("ftp"))
        return 21;
    if (provider == QLatin1String("sftp"))
        return 22;
    return 443;
}

bool needs_host(const QString& provider)
{
    return provider == QLatin1String("yandex_disk") || provider == QLatin1String("webdav") ||
           provider == QLatin1String("ftp") || provider == QLatin1String("sftp");
}

}  // namespace

TargetAddForm::TargetAddForm(QComboBox& provider, QLineEdit& name, QLineEdit& host, QLineEdit& user, QLineEdit& secret)
    : provider_(provider), name_(name), host_(host), user_(user), secret_(secret)
{
}

QString TargetAddForm::provider_code(int index)
{
    if (index < 0 || index >= static_cast<int>(kProviderCodes.size()))
        return QStringLiteral("webdav");
    return QString::fromLatin1(kProviderCodes[static_cast<std::size_t>(index)]);
}

QString TargetAddForm::default_host(const QString& provider)
{
    if (provider == QLatin1String("yandex_disk"))
        return YANDEX_ROOT();
    if (provider == QLatin1String("google_drive"))
        return GDRIVE_ROOT() + QStringLiteral("/drive/v3");
    return QString();
}

QString TargetAddForm::provider() const { return provider_code(provider_.currentIndex()); }

QString TargetAddForm::host() const
{
    const QString typed = host_.text().trimmed();
    return typed.isEmpty() ? default_host(provider()) : typed;
}

bool TargetAddForm::host_missing() const { return needs_host(provider()) && host().isEmpty(); }

QString TargetAddForm::name() const
{
    const QString typed = name_.text().trimmed();
    return typed.isEmpty() ? provider_.currentText() : typed;
}

MultiCloudTarget TargetAddForm::target(const std::vector<MultiCloudTarget>& stored) const
{
    const QString code = provider();
    MultiCloudTarget t{make_target_id(stored), name(), code, host()};
    t.port = port_for(code);
    t.username = user_.text().trimmed();
    t.secret_or_token = secret_.text().trimmed();
    t.remote_root = QStringLiteral("/");
    return t;
}

void TargetAddForm::clear_after_save()
{
    name_.clear();
    secret_.clear();
}

}  // namespace vev
