#include "app/gallery/gallery_page.h"

#include "app/window/roz_edere_zerodo.h"

#include <QVBoxLayout>

namespace vev {

GalleryPage::GalleryPage(RozEdereZerodo& window) : QWidget(nullptr), window_(window)
{
    setObjectName(QStringLiteral("page_gallery"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

}  // namespace vev
