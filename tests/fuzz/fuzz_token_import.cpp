// Token texts from outside: a pasted token, redirect address or code as the import reads it, and
// a token answer as the sign-ins hand it to the token store.
#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/no_secret_store_p.h"

#include <exception>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::prepare_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::bytes(data, size);
    vev::OneDriveEngine engine(std::make_shared<fuzz::NoStore>());
    try {
        (void)engine.import_raw_token_json(QString::fromUtf8(input.data(), static_cast<int>(input.size())));
    } catch (const std::exception&) {
    }
    if (const auto answer = vev::parse_json_strict(input)) {
        try {
            (void)engine._save_tokens(*answer);
            (void)engine.is_authenticated();
        } catch (const std::exception&) {
        }
    }
    engine.logout();
    return 0;
}
