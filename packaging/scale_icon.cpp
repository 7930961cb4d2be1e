// Build tool: writes the application icon into a hicolor theme tree at the sizes desktops look
// up, scaled down from one large square PNG. Desktops pick the nearest size and scale it again
// when a size is missing, which blurs small icons; shipping each size avoids that.
//
// Usage: halvik-scale-icon SOURCE_PNG THEME_DIR ICON_NAME SIZE...
// Writes THEME_DIR/<N>x<N>/apps/ICON_NAME.png for every SIZE.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "glib/gobject_ptr.h"

namespace {

using halvik::shell::ErrorSlot;
using halvik::shell::GObjectPtr;

std::optional<int> parse_size(std::string_view text) {
    int size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (error != std::errc() || end != text.data() + text.size() || size <= 0) return std::nullopt;
    return size;
}

bool fail(const std::string& message) {
    std::fprintf(stderr, "halvik-scale-icon: %s\n", message.c_str());
    return false;
}

// Saves through a temporary name, so an interrupted build never leaves a truncated icon that
// looks up to date.
bool write_png(GdkPixbuf* image, const std::filesystem::path& target) {
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error)
        return fail("cannot create " + target.parent_path().string() + ": " + error.message());

    const std::filesystem::path partial = target.string() + ".partial";
    ErrorSlot save_error;
    if (!gdk_pixbuf_save(image, partial.c_str(), "png", save_error.out(), nullptr)) {
        return fail("cannot write " + partial.string() + ": " + save_error.message());
    }
    std::filesystem::rename(partial, target, error);
    if (error) return fail("cannot rename to " + target.string() + ": " + error.message());
    return true;
}

bool write_size(GdkPixbuf* source, int size, const std::filesystem::path& theme_dir,
                const std::string& icon_name) {
    const std::string size_dir = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path target = theme_dir / size_dir / "apps" / (icon_name + ".png");
    if (size == gdk_pixbuf_get_width(source)) return write_png(source, target);

    // HYPER filters over every source pixel a target pixel covers, which keeps thin strokes
    // visible at 16 px where bilinear sampling would drop them.
    auto scaled =
        GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_HYPER));
    if (!scaled) return fail("out of memory scaling to " + size_dir);
    return write_png(scaled.get(), target);
}

bool run(int argc, char** argv) {
    if (argc < 5) {
        return fail("usage: halvik-scale-icon SOURCE_PNG THEME_DIR ICON_NAME SIZE...");
    }
    const std::filesystem::path source_path = argv[1];
    const std::filesystem::path theme_dir = argv[2];
    const std::string icon_name = argv[3];

    std::vector<int> sizes;
    for (int index = 4; index < argc; ++index) {
        const auto size = parse_size(argv[index]);
        if (!size) return fail(std::string("not a size in pixels: ") + argv[index]);
        sizes.push_back(*size);
    }

    ErrorSlot load_error;
    auto source = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_file(source_path.c_str(), load_error.out()));
    if (!source) return fail("cannot read " + source_path.string() + ": " + load_error.message());

    const int width = gdk_pixbuf_get_width(source.get());
    const int height = gdk_pixbuf_get_height(source.get());
    if (width != height) {
        return fail(source_path.string() + " is " + std::to_string(width) + "x" +
                    std::to_string(height) + "; an application icon must be square");
    }
    // Scaling up only blurs: a larger size needs a larger source.
    for (const int size : sizes) {
        if (size > width) {
            return fail(source_path.string() + " is " + std::to_string(width) +
                        " px wide, smaller than the requested " + std::to_string(size) + " px");
        }
    }

    for (const int size : sizes) {
        if (!write_size(source.get(), size, theme_dir, icon_name)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return run(argc, argv) ? 0 : 1;
}
