// The state-file readers: the first byte picks settings, tokens, backup profiles or the transfer
// history; the rest is the file's content.
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/no_secret_store_p.h"

#include <QDir>

#include <exception>


extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::prepare_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view content = fuzz::bytes(data + 1, size - 1);
    try {
        switch (data[0] % 4) {
        case 0: {
            fuzz::write_file(vev::SETTINGS_FILE(), content);
            vev::OneDriveEngine engine(std::make_shared<fuzz::NoStore>());
            (void)engine._load_settings();
            break;
        }
        case 1: {
            fuzz::write_file(vev::TOKEN_FILE(), content);
            vev::OneDriveEngine engine(std::make_shared<fuzz::NoStore>());
            (void)engine._load_tokens();
            (void)engine.is_authenticated();
            break;
        }
        case 2:
            fuzz::write_file(vev::BACKUP_PROFILES_FILE(), content);
            (void)vev::OneDriveEngine::load_backup_profiles();
            break;
        default:
            fuzz::write_file(vev::TRANSFER_HISTORY_FILE(), content);
            (void)vev::OneDriveEngine::load_transfer_history();
            break;
        }
    } catch (const std::exception&) {
        // A reader may refuse with an exception; crashes and sanitizer reports are what count.
    }
    // Readers may move bad files aside: keep the folder from filling up.
    for (const QString& bad : QDir(vev::CONFIG_DIR()).entryList({QStringLiteral("*.bad-*")}, QDir::Files))
        QFile::remove(QDir(vev::CONFIG_DIR()).filePath(bad));
    return 0;
}
