#include "bridge_engine/webdav_drive/onedrive_webdav_handler.h"

#include "bridge_engine/webdav_drive/dav_exchange.h"

namespace vev {

// Class 1 only and only the methods that are served: a client that believed in locks or in DELETE
// would get 501 in the middle of its work.
void OneDriveWebDAVHandler::do_OPTIONS()
{
    exchange_.send_response(200);
    exchange_.send_header("DAV", "1");
    exchange_.send_header("Allow", "OPTIONS, GET, PUT, PROPFIND");
    exchange_.send_header("MS-Author-Via", "DAV");
    exchange_.send_header("Content-Length", "0");
    exchange_.end_headers();
}

}  // namespace vev
