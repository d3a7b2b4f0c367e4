#include "bridge_engine/mount/remote_folder_chain.h"

#include "cloud_engine/onedrive_engine.h"

#include <QStringList>

namespace vev {

namespace {

QString child_path(const QString& parent, const QString& name)
{
    QString path = parent;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path + QLatin1Char('/') + name;
}

}  // namespace

void RemoteFolderChain::ensure(const QString& folder_path)
{
    QString made = QStringLiteral("/");
    for (const QString& part : folder_path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString next = child_path(made, part);
        const QString key = next.toCaseFolded();
        if (present_.count(key) == 0) {
            const Result<std::vector<CloudItem>> listing = engine_.list_folder(made);
            // Without a listing nothing tells whether the part exists, and making it blindly could leave
            // a "Name 1" twin; a file of that name cannot become a folder. Either way the upload fails.
            if (!listing.ok())
                return;
            const QString folded = part.toCaseFolded();
            const CloudItem* found = nullptr;
            for (const CloudItem& item : listing.value())
                if (item.name.toCaseFolded() == folded) {
                    found = &item;
                    break;
                }
            if (found && !found->is_folder)
                return;
            // A failed creation is tried again for the next file of the pass.
            if (found || engine_.create_folder(made, part).ok())
                present_.insert(key);
        }
        made = next;
    }
}

}  // namespace vev
