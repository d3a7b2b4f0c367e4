#pragma once

#include <QWidget>

namespace vev {

class RozEdereZerodo;

// The photo and video gallery page (navigation row 1); for now an empty frame.
class GalleryPage : public QWidget {
    Q_OBJECT

public:
    explicit GalleryPage(RozEdereZerodo& window);

private:
    RozEdereZerodo& window_;
};

}  // namespace vev
