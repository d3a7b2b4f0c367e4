/*
 * Routes a request to the handler of its method and holds the helpers those handlers share. Items
 * are found by name in their parent folder's listing: list fetches it and _find_named picks the
 * entry. When list fails, _listing_says_missing separates an absent folder from a failed look-up
 * by the error text.
 */
#include "bridge_engine/webdav_drive/onedrive_webdav_handler.h"

#include "bridge_engine/webdav_drive/dav_exchange.h"
#include "cloud_engine/onedrive_engine.h"

namespace vev {

OneDriveWebDAVHandler::OneDriveWebDAVHandler(OneDriveEngine& onedrive, DavExchange& exchange,
                                             std::function<bool()> stopping)
    : onedrive_ref(onedrive), exchange_(exchange), stopping_(std::move(stopping))
{
}

void OneDriveWebDAVHandler::handle()
{
    // The comparison is exact, so HEAD or a lower-case "get" ends in 501.
    const std::string method = exchange_.method();
    if (method == "OPTIONS")
        do_OPTIONS();
    else if (method == "PROPFIND")
        do_PROPFIND();
    else if (method == "GET")
        do_GET();
    else if (method == "PUT")
        do_PUT();
    else
        exchange_.send_error(501);
}

void OneDriveWebDAVHandler::send_status_only(int code)
{
    exchange_.send_response(code);
    exchange_.end_headers();
}

Result<std::vector<CloudItem>> OneDriveWebDAVHandler::list(const QString& folder_path)
{
    try {
        return onedrive_ref.list_folder(folder_path);
    } catch (const std::exception& e) {
        // Turning the exception into a failure leaves callers a single error path, and the text is
        // kept for them to examine.
        return Result<std::vector<CloudItem>>::failure(QString::fromUtf8(e.what()));
    }
}

std::optional<CloudItem> OneDriveWebDAVHandler::_find_named(const std::vector<CloudItem>& items, const QString& name)
{
    for (const CloudItem& item : items)
        if (item.name == name)
            return item;
    return std::nullopt;
}

// Only the start of the text counts, so a "(404)" further on does not match. The prefixes must
// stay equal to the wording of the errors list returns, or a missing folder is reported as 502.
bool OneDriveWebDAVHandler::_listing_says_missing(const QString& error_text)
{
    // 404: no such folder; 400: the path names a file, which has no children.
    for (const char* code : {"(404)", "(400)"})
        for (const QString& prefix : {QStringLiteral("Graph API Hatası "), QStringLiteral("HTTP Hatası ")})
            if (error_text.startsWith(prefix + QLatin1String(code)))
                return true;
    return false;
}

}  // namespace vev
