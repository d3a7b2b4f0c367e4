#pragma once

#include <QWidget>

namespace vev {

class RozEdereZerodo;

// The multi-cloud, USB and mount page (navigation row 5); for now an empty frame.
class MultiCloudPage : public QWidget {
    Q_OBJECT

public:
    explicit MultiCloudPage(RozEdereZerodo& window);

    // Filled in with the multi-cloud page: the disk and target tables.
    void _refresh_external_disks_table();
    void _refresh_multicloud_targets_table();

private:
    RozEdereZerodo& window_;
};

}  // namespace vev
