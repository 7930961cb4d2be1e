// The complete application, reading its application document and shell settings from the files
// named by its first two arguments, and packaged assets from the directory in its optional third.
// Used by the end-to-end tests and for trying a configuration without rebuilding.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "main/run_app.h"

namespace halvik::embedded {
// The embedding step names it after the embedded file.
extern const std::string_view tray_icon_png;  // NOLINT(readability-identifier-naming)
}  // namespace halvik::embedded

namespace {

std::optional<std::string> read_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) return std::nullopt;
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s APP_JSON SHELL_JSON [ASSETS_DIR]\n", argv[0]);
        return 2;
    }
    halvik::AppSources sources;
    for (int i : {1, 2}) {
        auto text = read_file(argv[i]);
        if (!text) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        (i == 1 ? sources.app_document : sources.shell_settings_document) = std::move(*text);
    }
    sources.tray_icon_png = std::string(halvik::embedded::tray_icon_png);
    if (argc == 4) sources.assets = halvik::AssetSource::directory(argv[3]);
    halvik::run_app(std::move(sources));
}
