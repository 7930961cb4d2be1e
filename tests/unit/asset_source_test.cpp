/*
 * Checks how a URL path becomes a file to serve. normalize_asset_path is tested alone on texts,
 * then through AssetSource::find, once over a table in memory and once over a real directory. The
 * directory test puts a file just outside the root, so a path that escaped would find something.
 */
#include "util/files/asset_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace halvik {
namespace {

TEST(AssetPath, NormalizesOrRefuses) {
    struct Case {
        const char* url_path;
        const char* expected;  // nullptr: refused
    };
    // Dot segments are refused in escaped form too: %2e%2e counts as "..", and %2F or %5c cannot
    // smuggle in a separator. "/bad%4" ends before its second hex digit.
    const Case cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/a/b.js?x=1#frag", "/a/b.js"},
        {"//a/./b.js", "/a/b.js"},
        {"/docs/", "/docs/index.html"},
        {"/caf%C3%A9.html", "/caf\xC3\xA9.html"},
        {"/a%20b.txt", "/a b.txt"},
        {"/../secret", nullptr},
        {"/a/../../secret", nullptr},
        {"/%2e%2e/secret", nullptr},
        {"/a%2F..%2F..%2Fsecret", nullptr},
        {"/a%00.html", nullptr},
        {"/a%5c..%5csecret", nullptr},
        {"/bad%zz", nullptr},
        {"/bad%4", nullptr},
    };
    for (const auto& c : cases) {
        const auto normalized = normalize_asset_path(c.url_path);
        if (c.expected == nullptr) {
            EXPECT_FALSE(normalized.has_value()) << c.url_path << " -> " << normalized.value_or("");
        } else {
            ASSERT_TRUE(normalized.has_value()) << c.url_path;
            EXPECT_EQ(*normalized, c.expected) << c.url_path;
        }
    }
}

TEST(AssetSource, EmbeddedTableServesBytesWithType) {
    const EmbeddedFile table[] = {{"/index.html", "<p>hi</p>"}, {"/app.js", "x=1"}};
    const auto source = AssetSource::embedded(table);
    const auto page = source.find("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->contents, "<p>hi</p>");
    EXPECT_EQ(page->mime_type, "text/html");
    EXPECT_EQ(source.find("/app.js")->mime_type, "text/javascript");
    EXPECT_FALSE(source.find("/missing.css"));
}

TEST(AssetSource, DirectoryNeverLeavesItsRoot) {
    const auto base = std::filesystem::temp_directory_path() / "halvik-asset-test";
    // Clears what an earlier run left behind, since a failed ASSERT_TRUE below returns before the
    // closing remove_all.
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "root" / "sub");
    // Each temporary stream closes at the end of its statement, so the bytes are on disk before
    // find reads them.
    std::ofstream(base / "secret.txt") << "outside";
    std::ofstream(base / "root" / "sub" / "page.html") << "inside";

    const auto source = AssetSource::directory(base / "root");
    ASSERT_TRUE(source.find("/sub/page.html"));
    EXPECT_EQ(source.find("/sub/page.html")->contents, "inside");
    EXPECT_FALSE(source.find("/../secret.txt"));
    // Two steps up from root/sub is base, where secret.txt does exist, so an empty result means
    // refusal and not a missing file.
    EXPECT_FALSE(source.find("/sub/%2e%2e/%2e%2e/secret.txt"));
    EXPECT_FALSE(source.find("/sub"));  // a directory without index.html is no page
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace halvik
