/*
 * Turns the path of a page request into an asset's bytes and MIME type. AssetSource::find first
 * reduces the path to one canonical form, and a path refused there is never looked up. The form is
 * then either joined to a root directory and read from disk or compared with an in-memory table;
 * whether a root is set decides which. The MIME type comes from the canonical path, so a directory
 * URL gets the type of its index.html.
 */
#include "util/files/asset_source.h"

#include <array>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "util/text/percent_encoding.h"

namespace halvik {

std::optional<std::string> normalize_asset_path(std::string_view url_path) {
    // Cut before decoding, so an encoded "%3F" stays part of the name: "/a%3Fb?v=1" becomes
    // "/a?b".
    const auto query = url_path.find_first_of("?#");
    if (query != std::string_view::npos) url_path = url_path.substr(0, query);
    // Decoding comes before the split into segments, so "%2e%2e" is refused like ".." and "%2F"
    // separates like "/".
    auto decoded = percent_decode(url_path);
    if (!decoded) return std::nullopt;
    if (decoded->find('\0') != std::string::npos || decoded->find('\\') != std::string::npos)
        return std::nullopt;

    std::vector<std::string_view> segments;
    std::string_view rest = *decoded;
    // A last segment that is empty or "." names its directory, so the result is never empty.
    const auto last_slash = rest.rfind('/');
    const std::string_view last =
        last_slash == std::string_view::npos ? rest : rest.substr(last_slash + 1);
    const bool names_directory = last.empty() || last == ".";
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        // Refused wherever it stands, even where it would stay below the root, as in "/a/../b".
        if (segment == "..") return std::nullopt;
        segments.push_back(segment);
    }
    std::string path;
    for (const auto segment : segments) {
        path += '/';
        path += segment;
    }
    // "/docs/" becomes "/docs/index.html", while "/docs" stays as it is and has to name a file.
    if (names_directory) path += "/index.html";
    return path;
}

std::string mime_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
        {".html", "text/html"},       {".htm", "text/html"},       {".js", "text/javascript"},
        {".mjs", "text/javascript"},  {".css", "text/css"},        {".json", "application/json"},
        {".map", "application/json"}, {".svg", "image/svg+xml"},   {".png", "image/png"},
        {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},     {".gif", "image/gif"},
        {".webp", "image/webp"},      {".ico", "image/x-icon"},    {".woff", "font/woff"},
        {".woff2", "font/woff2"},     {".ttf", "font/ttf"},        {".wasm", "application/wasm"},
        {".txt", "text/plain"},       {".xml", "application/xml"},
    }};
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "/v1.2/readme" has no extension and gets
    // the fallback type.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string extension(path.substr(dot));
        for (auto& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        for (const auto& [suffix, type] : kTypes)
            if (suffix == extension) return std::string(type);
    }
    return "application/octet-stream";
}

// The span is kept, not the entries, so the table must outlive the source.
AssetSource AssetSource::embedded(std::span<const EmbeddedFile> table) {
    AssetSource source;
    source.table_ = table;
    return source;
}

AssetSource AssetSource::directory(std::filesystem::path root) {
    AssetSource source;
    source.root_ = std::move(root);
    return source;
}

std::optional<Asset> AssetSource::find(std::string_view url_path) const {
    const auto path = normalize_asset_path(url_path);
    if (!path) return std::nullopt;
    if (root_) {
        // The leading "/" has to go: joining an absolute path would replace the root instead of
        // extending it.
        const auto file_path = *root_ / path->substr(1);
        std::error_code error;
        if (!std::filesystem::is_regular_file(file_path, error)) return std::nullopt;
        std::ifstream file(file_path, std::ios::binary);
        if (!file) return std::nullopt;
        std::string contents{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
        if (file.bad()) return std::nullopt;
        return Asset{std::move(contents), mime_type_for(*path)};
    }
    // Matches are exact and case-sensitive, so table paths must be in the canonical form, leading
    // "/" included.
    for (const auto& entry : table_)
        if (entry.path == *path) return Asset{std::string(entry.contents), mime_type_for(*path)};
    return std::nullopt;
}

}  // namespace halvik
