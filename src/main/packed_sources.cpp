/*
 * Looks for a trailer in the running executable, reached through /proc/self/exe, and moves its
 * documents over the caller's.
 */
#include "main/packed_sources.h"

#include <utility>

#include "util/fatal.h"
#include "util/files/packed_app.h"

namespace halvik {

void use_packed_documents(AppSources& sources) {
    auto packed = read_packed_file("/proc/self/exe");
    if (!packed) fatal("Failed to read the packed application", packed.error());
    if (!packed->documents) return;
    PackedDocuments& documents = *packed->documents;
    // These four change together, so identity and settings stay matched; the assets are not
    // touched here.
    sources.app_document = std::move(documents.app_document);
    sources.shell_settings_document = std::move(documents.shell_settings_document);
    sources.bundle_identifier = std::move(documents.bundle_identifier);
    sources.tray_icon_png = std::move(documents.icon_png);
}

}  // namespace halvik
