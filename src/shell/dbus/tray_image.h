// The compiled-in application image (PNG bytes) decoded: for the window icon, and for the two
// trays (the pixmaps a StatusNotifierItem hands to panels, a picture for the old-style icon).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "glib/gobject_ptr.h"

namespace halvik::shell {

// The decoded image; null when the bytes are not an image.
GObjectPtr<GdkPixbuf> decode_app_image(const std::string& png);

// IconPixmap's value, a(iiay): the image at each of kIconPixmapSizes, ARGB32 in network byte
// order. Empty when the bytes are not an image.
BoxedPtr<GVariant> icon_pixmaps(const std::string& png);

}  // namespace halvik::shell
