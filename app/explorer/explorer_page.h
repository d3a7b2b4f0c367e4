#pragma once

#include <QWidget>

class QDropEvent;

namespace vev {

class RozEdereZerodo;

// The dual explorer page (navigation row 0); for now an empty frame.
class ExplorerPage : public QWidget {
    Q_OBJECT

public:
    explicit ExplorerPage(RozEdereZerodo& window);

    // Filled in with the explorer: the local listing, and the upload of what is dropped on the window.
    void _refresh_local_files();
    void _on_window_drop(QDropEvent* event);

private:
    RozEdereZerodo& window_;
};

}  // namespace vev
