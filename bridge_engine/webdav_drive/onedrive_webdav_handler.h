#pragma once

#include "cloud_engine/core/result.h"
#include "cloud_engine/drive/cloud_item.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vev {

class DavExchange;
class OneDriveEngine;

// The drive's answers, computed from OneDrive on every request; nothing is kept between requests.
// One instance per request, on the serving thread.
class OneDriveWebDAVHandler {
public:
    OneDriveWebDAVHandler(OneDriveEngine& onedrive_ref, DavExchange& exchange, std::function<bool()> stopping);

    // Calls the method's handler (OPTIONS, PROPFIND, GET or PUT).
    void handle();

    void log_message(const char* /*format*/, ...) const {}  // the drive keeps no log

    void do_OPTIONS();
    void do_PROPFIND();
    // One <D:response> element: eleven lines, no line feed after the last.
    static QString _item_to_prop_xml(const CloudItem& it, const QString& href_path);
    // The whole multistatus document of the requested item and its children, as UTF-8.
    static QByteArray _multistatus(const CloudItem& item, const QString& clean_path,
                                   const std::vector<CloudItem>& children);
    void do_GET();
    // The root's page for a browser: the root's items (none when the listing failed), as UTF-8.
    static QByteArray _index_page(const std::vector<CloudItem>* items, int port);
    void do_PUT();

    // The first item of a listing whose name is `name`, case counting.
    static std::optional<CloudItem> _find_named(const std::vector<CloudItem>& items, const QString& name);
    // True when a failed listing said the folder is not there (rather than that asking failed).
    static bool _listing_says_missing(const QString& error_text);

private:
    void send_status_only(int code);
    // list_folder, with an unreadable answer as a failure.
    Result<std::vector<CloudItem>> list(const QString& folder_path);
    void stream_file(const CloudItem& item, const QString& clean_path);

    OneDriveEngine& onedrive_ref;
    DavExchange& exchange_;
    std::function<bool()> stopping_;
};

}  // namespace vev
