#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace vev {

class GalleryPage;
class RozEdereZerodo;

inline constexpr const char* MEDIA_UPLOAD_DIR = "/Vev_Yedekler/Medya";

// The gallery's transfers in bulk: media files from the computer into one OneDrive folder, and every
// listed medium into one folder under home.
class MediaTransfers : public QObject {
    Q_OBJECT

public:
    MediaTransfers(RozEdereZerodo& window, GalleryPage& page);

    // Sign-in test, file dialog, the upload folder made if missing, then one upload per chosen file.
    void _on_upload_media_files_dialog();
    // One background run over a copy of the list; a second one waits until the first has ended.
    void _on_backup_all_cloud_media_to_pc();

    bool backup_running() const { return backup_running_->load(); }

private:
    RozEdereZerodo& window_;
    // Cleared by the run itself when it ends, by its answer or by a failure.
    std::shared_ptr<std::atomic<bool>> backup_running_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vev
