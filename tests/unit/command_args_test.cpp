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
        const std::string_view command = c.command;
        const std::string error = command == kDownloadFile
                                      ? download_file_args(command, c.payload).error()
                                      : binary_download_args(command, c.payload).error();
        EXPECT_EQ(error, c.rejection) << c.payload;
    }
}

TEST(CommandArgs, DecodesAndIgnoresExtraKeys) {
    const auto file = download_file_args(
        "download_file",
        R"({"extra":[1,{"a":null}],"params":{"filename":"r.pdf","x":true,"url":"https://h/r.pdf"}})");
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(file->url, "https://h/r.pdf");
    EXPECT_EQ(file->filename, "r.pdf");

    const auto bytes = binary_download_args(
        "download_file_by_binary", R"({"params":{"binary":[0,255,7],"filename":"b.bin"}})");
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(bytes->binary, (std::vector<std::uint8_t>{0, 255, 7}));

    const auto empty = binary_download_args("download_file_by_binary",
                                            R"({"params":{"binary":[],"filename":"e"}})");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->binary.empty());
}

TEST(CommandArgs, NotFoundKeepsTheNameAsReceived) {
    EXPECT_EQ(command_not_found("Download_File "), "command Download_File  not found");
}

}  // namespace
}  // namespace halvik
