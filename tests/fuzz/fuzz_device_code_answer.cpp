// A device-code answer (and the account answer) as the account page reads it: the user code and the
// verification page as texts, the poll interval, the quota texts. Built from the page's own text
// helpers, which need nothing of Qt's widgets.
#include "app/account/account_texts.h"
#include "cloud_engine/core/strict_json.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto answer = vev::parse_json_strict(fuzz::bytes(data, size));
    if (!answer)
        return 0;
    namespace a = vev::account;
    const int interval = a::poll_interval(*answer);
    if (interval < 0 || interval > 300)
        __builtin_trap();
    (void)a::member_text(*answer, "user_code");
    (void)a::member_text(*answer, "verification_uri", QString::fromLatin1(a::DEVICE_LOGIN_URL));
    const int quota = a::quota_value(*answer);
    if (quota < 0 || quota > 100)
        __builtin_trap();
    (void)a::header_text(*answer);
    (void)a::details_text(*answer);
    return 0;
}
