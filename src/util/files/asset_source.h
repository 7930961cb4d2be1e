// Where packaged pages come from: the table compiled into the product, or a directory (for the
// test application). Paths arrive from page URLs, so lookups never leave the asset root.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/files/embedded_file.h"

namespace halvik {

struct Asset {
    std::string contents;
    std::string mime_type;
};

class AssetSource {
  public:
    static AssetSource embedded(std::span<const EmbeddedFile> table);
    static AssetSource directory(std::filesystem::path root);
    static AssetSource none() { return AssetSource(); }

    // `url_path` is the path of a request URL ("/", "/index.html", "/a/b.js"), still
    // percent-encoded. "/" and directory paths serve their index.html.
    std::optional<Asset> find(std::string_view url_path) const;

  private:
    AssetSource() = default;
    std::span<const EmbeddedFile> table_;
    std::optional<std::filesystem::path> root_;
};

// The canonical asset path for a URL path: percent-decoded, "." and empty segments dropped,
// a trailing "/" naming index.html. Empty when the path would climb above the root, holds a NUL
// or a backslash, or is not valid percent-encoding.
std::optional<std::string> normalize_asset_path(std::string_view url_path);

std::string mime_type_for(std::string_view path);

}  // namespace halvik
