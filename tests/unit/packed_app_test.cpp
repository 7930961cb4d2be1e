#include "util/files/packed_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_dir.h"

namespace halvik {
namespace {

const PackedDocuments kDocuments{"{\"windows\": []}", "{\"shell\": {}}", "com.example.app",
                                 std::string("\x89PNG\r\n\x1a\n\0\0", 10)};

std::string entry(std::string_view name, std::string_view data) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((name.size() >> (8 * i)) & 0xff);
    out += name;
    for (int i = 0; i < 8; ++i) out += static_cast<char>((data.size() >> (8 * i)) & 0xff);
    out += data;
    return out;
}

std::string all_entries() {
    return entry("app.json", "a") + entry("shell.json", "s") + entry("identity", "i") +
           entry("icon.png", "p");
}

TEST(PackedApp, TrailerReadsBackFromAProgramFile) {
    test_support::ScratchDir dir;
    const std::string program =
        "\x7f"
        "ELF and the rest of a program";
    dir.write("program", program + encode_packed_trailer(kDocuments));
    const auto packed = read_packed_file(dir / "program");
    ASSERT_TRUE(packed) << packed.error();
    EXPECT_EQ(packed->program_size, program.size());
    ASSERT_TRUE(packed->documents);
    EXPECT_EQ(*packed->documents, kDocuments);
}

TEST(PackedApp, AProgramWithoutATrailerIsItsWholeFile) {
    test_support::ScratchDir dir;
    for (const std::string& program :
         {std::string(), std::string("short"), std::string(200, 'x'), std::string(kPackedMagic)}) {
        dir.write("program", program);
        const auto packed = read_packed_file(dir / "program");
        ASSERT_TRUE(packed) << packed.error();
        EXPECT_EQ(packed->program_size, program.size());
        EXPECT_FALSE(packed->documents);
    }
}

TEST(PackedApp, DamagedTrailersAreRefused) {
    struct Case {
        const char* label;
        std::string entries;
        const char* error;
    };
    const std::vector<Case> cases{
        {"missing icon", entry("app.json", "a") + entry("shell.json", "s") + entry("identity", "i"),
         "packed entry `icon.png` missing"},
        {"repeated entry", all_entries() + entry("identity", "j"),
         "packed entry `identity` repeated"},
        {"data cut short", all_entries() + entry("extra", "data").substr(0, 20),
         "packed entry `extra` cut short"},
        {"name cut short", all_entries() + entry("extra", "").substr(0, 6),
         "packed entry name cut short"},
        {"header cut short", all_entries() + "\x01\x00", "packed entry header cut short"},
    };
    for (const Case& c : cases) {
        const auto decoded = decode_packed_entries(c.entries);
        ASSERT_FALSE(decoded) << c.label;
        EXPECT_EQ(decoded.error(), c.error) << c.label;
    }
    // Entries of other names are left for later versions to use.
    const auto decoded = decode_packed_entries(entry("later", "x") + all_entries());
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->bundle_identifier, "i");
}

TEST(PackedApp, AFooterLongerThanTheFileIsRefused) {
    std::string footer = std::string("\xff\x00\x00\x00\x00\x00\x00\x00", 8);
    footer += kPackedMagic;
    const auto found = find_packed_entries(footer, footer.size() + 10);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "packed trailer longer than the program");

    test_support::ScratchDir dir;
    dir.write("program", "abc" + footer);
    const auto packed = read_packed_file(dir / "program");
    ASSERT_FALSE(packed);
    EXPECT_EQ(packed.error(), "packed trailer longer than the program");
}

TEST(PackedApp, RepackingReplacesTheTrailer) {
    test_support::ScratchDir dir;
    const std::string program = "program bytes";
    dir.write("first", program + encode_packed_trailer(kDocuments));
    const auto first = read_packed_file(dir / "first");
    ASSERT_TRUE(first) << first.error();
    PackedDocuments second = kDocuments;
    second.bundle_identifier = "org.example.other";
    dir.write("second", program.substr(0, first->program_size) + encode_packed_trailer(second));
    const auto packed = read_packed_file(dir / "second");
    ASSERT_TRUE(packed) << packed.error();
    EXPECT_EQ(packed->program_size, program.size());
    EXPECT_EQ(packed->documents->bundle_identifier, "org.example.other");
}

}  // namespace
}  // namespace halvik
