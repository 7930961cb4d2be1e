// Halvik: the packaged web application with its documents and assets compiled in, or those of a
// trailer that halvik-pack appended to a copy of it.
#include <string>

#include "main/packed_sources.h"
#include "main/run_app.h"
#include "util/files/embedded_file.h"

// The embedding step names these after the embedded files.
// NOLINTBEGIN(readability-identifier-naming)
namespace halvik::embedded {
extern const std::string_view app_document;
extern const std::string_view shell_settings_document;
extern const std::span<const EmbeddedFile> assets;
extern const std::string_view tray_icon_png;
}  // namespace halvik::embedded
// NOLINTEND(readability-identifier-naming)

int main() {
    using namespace halvik;
    AppSources sources;
    sources.app_document = std::string(embedded::app_document);
    sources.shell_settings_document = std::string(embedded::shell_settings_document);
    sources.assets = AssetSource::embedded(embedded::assets);
    sources.tray_icon_png = std::string(embedded::tray_icon_png);
    use_packed_documents(sources);
    run_app(std::move(sources));
}
