/*
 * Checks how the two download commands turn a JSON payload into typed arguments, and the exact
 * sentences returned when they cannot. download_file_args() and binary_download_args() each read a
 * record under the key "params" and give either the decoded value or an error text. Large byte
 * arrays can be referred to by number instead of being written out; they are then found among the
 * parts that a json::AttachedParts object makes available while it is alive.
 */
#include "app/invoke/command_args.h"

#include <gtest/gtest.h>

namespace halvik {
namespace {

TEST(CommandArgs, RejectionTexts) {
    struct Case {
        const char* command;
        const char* payload;
        const char* rejection;
    };
    // The texts are compared whole, so a change of wording fails here. Numbers are told apart by
    // kind: 256 and -1 are integers outside u8 and give "invalid value", while 1.5 is not an
    // integer and gives "invalid type". An array as payload has no keys and so reads as a missing
    // "params".
    const Case cases[] = {
        {"download_file", "{}",
         "invalid args `params` for command `download_file`: command download_file missing "
         "required key params"},
        {"download_file", "[]",
         "invalid args `params` for command `download_file`: command download_file missing "
         "required key params"},
        {"download_file", R"({"params":{"url":"https://a/b"}})",
         "invalid args `params` for command `download_file`: missing field `filename`"},
        {"download_file", R"({"params":{"url":1,"filename":"x"}})",
         "invalid args `params` for command `download_file`: invalid type: integer `1`, "
         "expected a string"},
        {"download_file", R"({"params":null})",
         "invalid args `params` for command `download_file`: invalid type: null, expected "
         "struct DownloadFileParams"},
        {"download_file_by_binary", R"({"params":{"filename":"a","binary":[1,256]}})",
         "invalid args `params` for command `download_file_by_binary`: invalid value: integer "
         "`256`, expected u8"},
        {"download_file_by_binary", R"({"params":{"filename":"a","binary":[-1]}})",
         "invalid args `params` for command `download_file_by_binary`: invalid value: integer "
         "`-1`, expected u8"},
        {"download_file_by_binary", R"({"params":{"filename":"a","binary":[1.5]}})",
         "invalid args `params` for command `download_file_by_binary`: invalid type: floating "
         "point `1.5`, expected u8"},
        {"download_file_by_binary", R"({"params":{"filename":"a","binary":"AAE="}})",
         "invalid args `params` for command `download_file_by_binary`: invalid type: string "
         "\"AAE=\", expected a sequence"},
    };
    for (const auto& c : cases) {
        // As a string_view the name is compared by its characters below and not by its address.
        const std::string_view command = c.command;
        const std::string error = command == kDownloadFile
                                      ? download_file_args(command, c.payload).error()
                                      : binary_download_args(command, c.payload).error();
        EXPECT_EQ(error, c.rejection) << c.payload;
    }
}

TEST(CommandArgs, DecodesAndIgnoresExtraKeys) {
    // Neither the order of the keys nor unknown ones matter, at the top level or inside "params".
    const auto file = download_file_args(
        "download_file",
        R"({"extra":[1,{"a":null}],"params":{"filename":"r.pdf","x":true,"url":"https://h/r.pdf"}})");
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(file->url, "https://h/r.pdf");
    EXPECT_EQ(file->filename, "r.pdf");

    const auto bytes = binary_download_args(
        "download_file_by_binary", R"({"params":{"binary":[0,255,7],"filename":"b.bin"}})");
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(bytes->binary.bytes, (std::vector<std::uint8_t>{0, 255, 7}));

    // An empty array is a valid value, unlike a missing field.
    const auto empty = binary_download_args("download_file_by_binary",
                                            R"({"params":{"binary":[],"filename":"e"}})");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->binary.empty());
}

// Large byte arrays arrive beside the payload; the payload names them by number.
TEST(CommandArgs, BytesComeFromTheAttachedPartsOnce) {
    // Part 0 exists, but "filename" wants a string: a part reference is accepted only where bytes
    // are expected.
    const char* kPartAsText =
        R"({"params":{"binary":{"__halvik_part__":0},"filename":{"__halvik_part__":0}}})";
    struct Case {
        const char* payload;
        bool in_scope;
        const char* rejection;  // nothing: decodes to part 1
    };
    // Parts are numbered from 0, so with two attached 1 is the last and 2 is refused. A reference
    // must be the object's only key; with a second key beside it the object is just a value of the
    // wrong type.
    const Case cases[] = {
        {R"({"params":{"filename":"b.bin","binary":{"__halvik_part__":1}}})", true, nullptr},
        {R"({"params":{"filename":"b.bin","binary":{"__halvik_part__":2}}})", true,
         "no attached part 2"},
        {R"({"params":{"filename":"b.bin","binary":{"__halvik_part__":-1}}})", true,
         "a part number"},
        {R"({"params":{"filename":"b.bin","binary":{"__halvik_part__":1}}})", false,
         "no attached part 1"},
        {R"({"params":{"filename":"b.bin","binary":{"__halvik_part__":1,"__halvik_bytes__":""}}})",
         true, "expected a sequence"},
        {kPartAsText, true, "expected a string"},
    };
    for (const auto& c : cases) {
        // Rebuilt for every case, because a successful decode moves the bytes out.
        std::vector<ByteSource> parts(2);
        parts[0].bytes = {1};
        parts[1].bytes = {2, 3};
        const auto decode = [&] {
            return binary_download_args("download_file_by_binary", c.payload);
        };
        // The lambda bounds the life of the attachment: it ends as soon as the result is made, so
        // the checks below run with nothing attached. Without it the payload is decoded with no
        // parts to refer to, and even part 1 is unknown.
        const auto bytes = c.in_scope ? [&] {
            const json::AttachedParts attached(parts);
            return decode();
        }()
                                      : decode();
        if (c.rejection == nullptr) {
            ASSERT_TRUE(bytes.ok()) << bytes.error();
            EXPECT_EQ(bytes->binary.bytes, (std::vector<std::uint8_t>{2, 3}));
            EXPECT_TRUE(parts[1].empty()) << "taken, not copied";
            // The same parts are attached again, so the refusal that follows comes from part 1
            // having been used and not from a missing attachment.
            const json::AttachedParts attached(parts);
            EXPECT_FALSE(binary_download_args("download_file_by_binary", c.payload).ok())
                << "a part is used once";
        } else {
            ASSERT_FALSE(bytes.ok()) << c.payload;
            EXPECT_NE(bytes.error().find(c.rejection), std::string::npos) << bytes.error();
        }
    }
}

TEST(CommandArgs, NotFoundKeepsTheNameAsReceived) {
    // The trailing blank of the name is kept, which makes two blanks before "not".
    EXPECT_EQ(command_not_found("Download_File "), "command Download_File  not found");
}

}  // namespace
}  // namespace halvik
