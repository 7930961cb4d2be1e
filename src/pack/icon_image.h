// The packed application's icon at every hicolor size, from an image the user gave or the site
// serves, or drawn as a letter on a colour when there is none.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "util/result.h"

namespace halvik::pack {

// The sizes desktops look up, as Halvik's own installation ships them.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

using IconSet = std::map<int, std::string>;  // edge in pixels -> PNG bytes

// Whether `bytes` decode as an image (PNG, ICO, SVG, JPEG... whatever gdk-pixbuf reads) of at
// least 16 pixels, within the sizes of pack/icon_size.h; failure text: why not.
Status is_usable_image(const std::string& bytes);

// Every size from one image: centred on a transparent square when it is not square. Decoded
// within the sizes of pack/icon_size.h.
Result<IconSet> icons_from_image(const std::string& bytes);

// Every size of the first letter of `name` on a rounded square whose colour `seed` picks.
Result<IconSet> letter_icons(std::string_view name, std::string_view seed);

}  // namespace halvik::pack
