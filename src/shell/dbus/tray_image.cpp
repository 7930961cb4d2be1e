/*
 * Decodes PNG bytes into a pixbuf and turns that into the list of sizes a tray panel chooses from.
 * Each size is scaled from the decoded original, not from the previous size, so losses do not add
 * up. Failures shorten the list instead of being reported: an unusable image gives an empty array,
 * and a size that cannot be made is left out.
 */
#include "shell/dbus/tray_image.h"

#include <cstdint>
#include <span>
#include <vector>

#include "shell/icon_pixmap.h"

namespace halvik::shell {

GObjectPtr<GdkPixbuf> decode_app_image(const std::string& png) {
    if (png.empty()) return {};
    // Named as PNG, so the loader does not guess the type through the shared MIME database,
    // which would stay mapped in this process.
    auto loader =
        GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return {};
    const auto* bytes = reinterpret_cast<const guchar*>(png.data());
    // The loader must be closed even after a failed write.
    const bool written = gdk_pixbuf_loader_write(loader.get(), bytes, png.size(), nullptr);
    if (!gdk_pixbuf_loader_close(loader.get(), nullptr) || !written) return {};
    // The loader owns this pixbuf, so a reference is taken before the loader is released on
    // return.
    return GObjectPtr<GdkPixbuf>::retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

BoxedPtr<GVariant> icon_pixmaps(const std::string& png) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    if (const auto source = decode_app_image(png);
        source && gdk_pixbuf_get_bits_per_sample(source.get()) == 8) {
        for (const int size : kIconPixmapSizes) {
            const auto scaled = GObjectPtr<GdkPixbuf>::adopt(
                gdk_pixbuf_scale_simple(source.get(), size, size, GDK_INTERP_BILINEAR));
            if (!scaled) continue;
            // Rows may be padded, hence the separate rowstride: 22 pixels of 3 channels take 66
            // bytes but usually occupy 68. The last row has no padding, so the span uses the byte
            // length (21 * 68 + 66 = 1494), not height times rowstride. It borrows from `scaled`,
            // which must outlive `rows`.
            const PixelRows rows{
                gdk_pixbuf_get_width(scaled.get()), gdk_pixbuf_get_height(scaled.get()),
                gdk_pixbuf_get_rowstride(scaled.get()), gdk_pixbuf_get_n_channels(scaled.get()),
                std::span(gdk_pixbuf_read_pixels(scaled.get()),
                          gdk_pixbuf_get_byte_length(scaled.get()))};
            const std::vector<std::uint8_t> argb = argb32_from(rows);
            if (argb.empty()) continue;
            // The bytes are copied into the variant, so `argb` may go at the end of this pass.
            g_variant_builder_add(
                &builder, "(ii@ay)", rows.width, rows.height,
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
        }
    }
    // A finished builder gives a floating reference; sinking it makes the returned pointer a real
    // owner, so the value can be kept and handed out repeatedly.
    return BoxedPtr<GVariant>::adopt(g_variant_ref_sink(g_variant_builder_end(&builder)));
}

}  // namespace halvik::shell
