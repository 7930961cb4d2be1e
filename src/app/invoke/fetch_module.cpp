// fetch_to_sink as the program links it: the HTTP client lives in a module of its own, opened at
// the first download, so that libcurl and the libraries it brings (TLS, compression, name
// resolution) are neither loaded nor relocated while the window comes up, and cost a session
// without downloads no memory.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "app/invoke/http_fetch_module.h"

namespace halvik {

namespace {

constexpr const char* kModuleName = "libhalvik-fetch.so";

std::filesystem::path executable_path() {
    std::array<char, 4096> buffer{};
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

struct LoadedModule {
    FetchModuleEntry entry = nullptr;
    std::string failure;
};

// Beside the executable (the build tree), else where installing puts it: PREFIX/lib/NAME for
// PREFIX/bin/NAME (lib/halvik for Halvik; a packed application has its own copy, so packages
// never share the file). Opened once and kept for the rest of the process.
LoadedModule load_module() {
    const std::filesystem::path executable = executable_path();
    const std::filesystem::path dir = executable.parent_path();
    LoadedModule loaded;
    for (const auto& candidate :
         {dir / kModuleName, dir / ".." / "lib" / executable.filename() / kModuleName}) {
        std::error_code error;
        if (!std::filesystem::exists(candidate, error)) continue;
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            loaded.failure = why != nullptr ? why : candidate.string();
            return loaded;
        }
        loaded.entry = reinterpret_cast<FetchModuleEntry>(dlsym(handle, kFetchModuleEntry));
        if (loaded.entry == nullptr) loaded.failure = candidate.string() + " has no entry point";
        return loaded;
    }
    loaded.failure = std::string(kModuleName) + " not found beside " + dir.string();
    return loaded;
}

}  // namespace

Status fetch_to_sink(const std::string& url, FetchSink& sink,
                     const RequestHeadersFor& headers_for) {
    static const LoadedModule module = load_module();  // thread-safe, first download only
    if (module.entry == nullptr)
        return fail("Network Error: the download module cannot be loaded: " + module.failure);
    Status outcome;
    module.entry(url, sink, headers_for, outcome);
    return outcome;
}

}  // namespace halvik
