#pragma once

#include "cloud_engine/net/http_error.h"
#include "cloud_engine/net/http_response.h"

namespace vev {

// An answer of any status, or a transport failure.
struct HttpResult {
    HttpResponse response;
    HttpError error;

    bool ok() const { return error.kind == HttpErrorKind::none; }
};

}  // namespace vev
