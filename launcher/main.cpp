#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

std::string own_folder()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string folder = own_folder();
    void* module = nullptr;
    for (const std::string& candidate : {folder + "/app.so", folder + "/../lib/app.so"}) {
        module = dlopen(candidate.c_str(), RTLD_NOW);
        if (module)
            break;
    }
    if (!module) {
        std::fprintf(stderr, "Kurulum dosyaları eksik veya bozuk.\n\nTeknik ayrıntı:\n%s\n", dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(dlsym(module, "vev_app_main"));
    return entry ? entry(argc, argv) : 0;
}
