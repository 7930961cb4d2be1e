/*
 * Produces PNG icons at each size of kIconSizes, either from image bytes or from a drawn letter.
 * is_usable_image and icons_from_image share decode, so an image is judged and converted under the
 * same size limits; icons_from_image then pads it to a square, scales it and encodes each size.
 * letter_icons goes another way, drawing every size afresh with cairo and collecting the PNG
 * through append_png. On either path one failed size fails the whole call, so a returned IconSet
 * is complete.
 */
#include "pack/icon_image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "glib/callbacks.h"
#include "glib/gobject_ptr.h"
#include "pack/icon_size.h"

namespace halvik::pack {

namespace {

using shell::connect_signal;
using shell::ErrorSlot;
using shell::GObjectPtr;

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using Cairo = std::unique_ptr<cairo_t, CairoDestroy>;

// The image in `bytes`, decoded at the size decode_size allows: the loader says how large the
// image is before it decodes a pixel ("size-prepared"), and is stopped or told a smaller size
// there.
Result<GObjectPtr<GdkPixbuf>> decode(const std::string& bytes) {
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    // The signal fires inside the write or close call below, while this string is still alive. It
    // can therefore be judged only after both calls.
    std::string refusal;
    connect_signal<void(GdkPixbufLoader*, int, int)>(
        loader.get(), "size-prepared", [&refusal](GdkPixbufLoader* self, int width, int height) {
            GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(self);
            const bool scalable = format != nullptr && gdk_pixbuf_format_is_scalable(format);
            const auto size = decode_size(width, height, scalable);
            if (!size) {
                refusal = size.error();
                gdk_pixbuf_loader_set_size(self, 0, 0);  // stops every loader that asks
            } else if (size->width != width || size->height != height) {
                // Called only when the size differs, so an image within the limits is decoded at
                // its own size.
                gdk_pixbuf_loader_set_size(self, size->width, size->height);
            }
        });
    ErrorSlot write_error;
    const auto* data = reinterpret_cast<const guchar*>(bytes.data());
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), data, bytes.size(), write_error.out());
    ErrorSlot close_error;
    // The loader has to be closed even after a failed write, since GdkPixbuf complains about one
    // released while open. Closing also tells it that no more data will come, which is when a
    // truncated image can show up as an error.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), close_error.out());
    // Checked first because stopping the loader can make the write or the close fail too, and
    // their messages would hide the real reason.
    if (!refusal.empty()) return fail(refusal);
    if (!written) return fail("not an image: " + write_error.message());
    if (!closed) return fail("not an image: " + close_error.message());
    GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (image == nullptr) return fail("not an image");
    // A loader that never said its size beforehand is held to the same limit afterwards.
    auto size = decode_size(gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image), false);
    // Only the verdict counts here: the pixels are already decoded, so the size it returns is not
    // applied.
    if (!size) return fail(size.error());
    // Of an ICO with several images the loader gives the largest; keep it past the loader.
    return GObjectPtr<GdkPixbuf>::retain(image);
}

Result<std::string> encode(GdkPixbuf* image) {
    gchar* buffer = nullptr;
    gsize size = 0;
    ErrorSlot error;
    if (!gdk_pixbuf_save_to_buffer(image, &buffer, &size, "png", error.out(), nullptr)) {
        return fail("cannot encode the icon: " + error.message());
    }
    // The buffer was allocated by GdkPixbuf and is released through this owner once the copy is
    // made. The copy needs the explicit size because PNG data contains zero bytes.
    const shell::GCharPtr owned(buffer);
    return std::string(buffer, size);
}

// Cairo calls this repeatedly with successive chunks; `closure` is the string that draw_letter
// passes along.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The first character of `name` (UTF-8), upper case when it is an ASCII letter.
std::string first_letter(std::string_view name) {
    if (name.empty()) return "?";
    const auto lead = static_cast<unsigned char>(name[0]);
    // The lead byte gives the length of the UTF-8 sequence: "é" begins with 0xC3 and takes 2
    // bytes, a lead of 0xE2 means 3. The minimum below keeps a name cut inside a character from
    // being read past its end.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    std::string letter(name.substr(0, std::min(length, name.size())));
    if (letter[0] >= 'a' && letter[0] <= 'z') letter[0] = static_cast<char>(letter[0] - 32);
    return letter;
}

Result<std::string> draw_letter(int size, const std::string& letter, double hue) {
    const Surface surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size)};
    const Cairo cr{cairo_create(surface.get())};
    // A rounded square, inset a little as desktop icons are.
    const double inset = size / 16.0;
    // For a size of 64 the inset is 4, the edge 56 and the corner radius 11.2.
    const double edge = size - 2 * inset;
    const double radius = edge / 5.0;
    cairo_new_sub_path(cr.get());
    // The four arcs run clockwise from the top right corner, as angles grow clockwise when y
    // points down. Cairo joins each arc to the end of the last with a straight line, which makes
    // the sides, so the order of the corners matters.
    cairo_arc(cr.get(), inset + edge - radius, inset + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr.get(), inset + edge - radius, inset + edge - radius, radius, 0, M_PI / 2);
    cairo_arc(cr.get(), inset + radius, inset + edge - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr.get(), inset + radius, inset + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr.get());
    // A mid-dark colour of the given hue, so a white letter reads on every one of them.
    const auto channel = [hue](double offset) {
        // Each channel is a clamped wave over the hue circle, shifted by a third per channel, and
        // stays between 0.25 and 0.70. For hue 0, `h` is 0, 4 and 2 for red, green and blue, which
        // gives 0.70, 0.25, 0.25: a muted red.
        const double h = std::fmod(hue + offset, 1.0) * 6.0;
        const double value = std::clamp(std::abs(h - 3.0) - 1.0, 0.0, 1.0);
        return 0.25 + 0.45 * value;
    };
    cairo_set_source_rgb(cr.get(), channel(0.0), channel(2.0 / 3.0), channel(1.0 / 3.0));
    cairo_fill(cr.get());

    cairo_select_font_face(cr.get(), "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr.get(), edge * 0.62);
    cairo_text_extents_t extents{};
    cairo_text_extents(cr.get(), letter.c_str(), &extents);
    // Centres the inked box of the glyph, not its advance width. With size 64, width 30 and
    // x_bearing 3 the pen starts at 32 - 15 - 3 = 14, so the ink spans 17 to 47 around the middle.
    cairo_move_to(cr.get(), size / 2.0 - extents.width / 2.0 - extents.x_bearing,
                  size / 2.0 - extents.height / 2.0 - extents.y_bearing);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_show_text(cr.get(), letter.c_str());
    cairo_surface_flush(surface.get());
    // A cairo context keeps its first error and ignores later drawing, so this one check covers
    // the calls above, including a surface that could not be created.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        return fail(std::string("cannot draw the letter icon: ") +
                    cairo_status_to_string(cairo_status(cr.get())));
    }
    std::string png;
    if (cairo_surface_write_to_png_stream(surface.get(), append_png, &png) !=
        CAIRO_STATUS_SUCCESS) {
        return fail("cannot encode the letter icon");
    }
    return png;
}

}  // namespace

Status is_usable_image(const std::string& bytes) {
    const auto image = decode(bytes);
    if (!image) return fail(image.error());
    const int width = gdk_pixbuf_get_width(image->get());
    const int height = gdk_pixbuf_get_height(image->get());
    // Both edges must reach 16, so a 200x10 banner is refused. icons_from_image does not repeat
    // this test.
    if (width < 16 || height < 16) {
        return fail("it is " + std::to_string(width) + "x" + std::to_string(height) +
                    " pixels, smaller than the 16x16 of the smallest icon");
    }
    return {};
}

Result<IconSet> icons_from_image(const std::string& bytes) {
    const auto decoded = decode(bytes);
    if (!decoded) return fail(decoded.error());
    GdkPixbuf* image = decoded->get();
    const int width = gdk_pixbuf_get_width(image);
    const int height = gdk_pixbuf_get_height(image);
    // The longer edge becomes the square's: a 100x60 image lands on a 100x100 square at offset (0,
    // 20).
    const int edge = std::max(width, height);

    auto square =
        GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, edge, edge));
    if (!square) return fail("out of memory for the icon");
    // A new pixbuf holds uninitialised memory, so the margins must be cleared before the image is
    // copied in.
    gdk_pixbuf_fill(square.get(), 0x00000000);
    gdk_pixbuf_copy_area(image, 0, 0, width, height, square.get(), (edge - width) / 2,
                         (edge - height) / 2);

    IconSet icons;
    for (const int size : kIconSizes) {
        // HYPER keeps thin strokes at small sizes; a small source is enlarged smoothly instead.
        const GdkInterpType filter = size < edge ? GDK_INTERP_HYPER : GDK_INTERP_BILINEAR;
        // Each size is scaled from the full square, not from the previous result, so losses do not
        // add up.
        auto scaled =
            GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(square.get(), size, size, filter));
        if (!scaled) return fail("out of memory scaling the icon");
        auto png = encode(scaled.get());
        if (!png) return fail(png.error());
        icons[size] = std::move(*png);
    }
    return icons;
}

Result<IconSet> letter_icons(std::string_view name, std::string_view seed) {
    // FNV-1a of the seed: the same site always gets the same colour.
    std::uint32_t hash = 2166136261u;
    // The cast keeps bytes above 0x7F from being sign-extended, which would make the hash depend
    // on whether char is signed. The multiplication wraps modulo 2^32 by design of the hash.
    for (const char c : seed) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // One of 360 steps in [0, 1). An empty seed leaves the starting value, whose remainder is 61,
    // so it still gives a fixed hue.
    const double hue = (hash % 360) / 360.0;
    const std::string letter = first_letter(name);
    IconSet icons;
    for (const int size : kIconSizes) {
        auto png = draw_letter(size, letter, hue);
        if (!png) return fail(png.error());
        icons[size] = std::move(*png);
    }
    return icons;
}

}  // namespace halvik::pack
