#include "app/start/app_main.h"
#include "app/start/module_load.h"
#include "launcher/module_entry_shim.h"

namespace vev {

namespace {

// A failed load ends the start before `main`; the loop's exit code becomes the exit request.
void run_application_main()
{
    if (const std::exception_ptr failure = module_load_failure())
        std::rethrow_exception(failure);
    throw ExitRequest(vev::main());
}

}  // namespace

}  // namespace vev

// The module's entry point, as the launcher's module host calls it.
extern "C" __attribute__((visibility("default"))) void vev_main(vev_module_call* call)
{
    vev::run_module_entry(&vev::run_application_main, call, "app.main");
}
