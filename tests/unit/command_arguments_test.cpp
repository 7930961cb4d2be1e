// A command row's arguments: their names in the row, their types from the body's parameters.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "shell/commands.h"
#include "util/files/byte_source.h"
#include "util/text/command_argument.h"

namespace halvik {
namespace {

using shell::CommandCall;
using shell::PendingReply;

// Bodies of the shapes the application's download rows have: a record under "params".
using FileBody = decltype([](const CommandCall&, const std::string&, const std::string&) {
    return Status();
});
using BinaryBody = decltype([](const CommandCall&, const std::string&, ByteSource) {
    return Status();
});
// The names pair with the body's parameters after the CommandCall by position, so their order must
// follow the body's. The struct text appears only in rejections, as what was expected when
// "params" is not an object.
constexpr auto kFileArguments =
    members_under("params", "struct DownloadFileParams", {"url", "filename"});
// The file name comes first here, while the row above has it second; each list follows its own
// body.
constexpr auto kBinaryArguments =
    members_under("params", "struct BinaryDownloadParams", {"filename", "binary"});

// Uses the body only as a type, to learn what to decode; the body itself is never run in these
// tests.
auto file_args(std::string_view payload) {
    return shell::body_arguments<FileBody>("download_file", kFileArguments, payload);
}
auto binary_args(std::string_view payload) {
    return shell::body_arguments<BinaryBody>("download_file_by_binary", kBinaryArguments, payload);
}

// The types come from the body's parameters, without const and reference; a PendingReply after
// the CommandCall marks a body that answers later.
static_assert(
    std::is_same_v<shell::detail::BodyOf<FileBody>::Values, std::tuple<std::string, std::string>>);
static_assert(!shell::detail::BodyOf<FileBody>::kAnswersLater);
using LaterBody = decltype([](const CommandCall&, const PendingReply&, bool) {});
// Neither the CommandCall nor the PendingReply is read from the payload, so the bool is the only
// value left.
static_assert(std::is_same_v<shell::detail::BodyOf<LaterBody>::Values, std::tuple<bool>>);
static_assert(shell::detail::BodyOf<LaterBody>::kAnswersLater);

TEST(CommandArguments, RecordUnderAKeyRejectionTexts) {
    struct Case {
        const char* command;
        const char* payload;
        const char* rejection;
    };
    // Every sentence names `params` as the faulty argument, even when the fault lies in a field
    // inside it, because the whole record is read as one argument. A repeated `url` is refused
    // although both values are good strings, so neither the first nor the last silently wins. An
    // array under "params" is a value of the wrong type, while an array as the payload is a
    // missing key.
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
        {"download_file", R"({"params":{"url":"a","url":"b","filename":"x"}})",
         "invalid args `params` for command `download_file`: duplicate field `url`"},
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
        {"download_file_by_binary", R"({"params":[]})",
         "invalid args `params` for command `download_file_by_binary`: invalid type: sequence, "
         "expected struct BinaryDownloadParams"},
    };
    for (const auto& c : cases) {
        const std::string_view command = c.command;
        // The command chooses the row, and both calls give the same kind of text to compare,
        // although their decoded types differ.
        const std::string error = command == "download_file" ? file_args(c.payload).error()
                                                             : binary_args(c.payload).error();
        EXPECT_EQ(error, c.rejection) << c.payload;
    }
}

TEST(CommandArguments, RecordUnderAKeyDecodesAndIgnoresExtraKeys) {
    // The payload has "filename" before "url", yet the tuple below follows the row: index 0 is the
    // url and index 1 the file name.
    const auto file = file_args(
        R"({"extra":[1,{"a":null}],"params":{"filename":"r.pdf","x":true,"url":"https://h/r.pdf"}})");
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(std::get<0>(*file), "https://h/r.pdf");
    EXPECT_EQ(std::get<1>(*file), "r.pdf");

    const auto bytes = binary_args(R"({"params":{"binary":[0,255,7],"filename":"b.bin"}})");
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(std::get<1>(*bytes).bytes, (std::vector<std::uint8_t>{0, 255, 7}));

    // An empty array decodes to an empty source and is not taken for a missing field.
    const auto empty = binary_args(R"({"params":{"binary":[],"filename":"e"}})");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(std::get<1>(*empty).empty());
}

// Large byte arrays arrive beside the payload; the payload names them by number.
TEST(CommandArguments, BytesComeFromTheAttachedPartsOnce) {
    // "filename" refers to a part that does exist, so the refusal is about the type: only a byte
    // argument may be given as a part.
    const char* part_as_text =
        R"({"params":{"binary":{"__halvik_part__":0},"filename":{"__halvik_part__":0}}})";
    struct Case {
        const char* payload;
        bool in_scope;
        const char* rejection;  // nothing: decodes to part 1
    };
    // Two parts are attached, numbered 0 and 1. Number 2 is therefore unknown, -1 is no part
    // number at all, and an object with another key beside the number is not a reference but a
    // wrong type. The rejections are fragments, looked for inside the full sentence.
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
        {part_as_text, true, "expected a string"},
    };
    for (const auto& c : cases) {
        // New parts for each case, since a decode that succeeds empties the one it used.
        std::vector<ByteSource> parts(2);
        parts[0].bytes = {1};
        parts[1].bytes = {2, 3};
        // Called on the spot so that the attachment lives just for this decode. The case with
        // in_scope false has the same parts in memory but none attached, and fails for that reason
        // alone.
        const auto bytes = c.in_scope ? [&] {
            const json::AttachedParts attached(parts);
            return binary_args(c.payload);
        }()
                                      : binary_args(c.payload);
        if (c.rejection == nullptr) {
            ASSERT_TRUE(bytes.ok()) << bytes.error();
            EXPECT_EQ(std::get<1>(*bytes).bytes, (std::vector<std::uint8_t>{2, 3}));
            EXPECT_TRUE(parts[1].empty()) << "taken, not copied";
            // Attaching the parts again rules out the missing attachment as the cause: the payload
            // still names part 1, but its bytes were handed out before.
            const json::AttachedParts attached(parts);
            EXPECT_FALSE(binary_args(c.payload).ok()) << "a part is used once";
        } else {
            ASSERT_FALSE(bytes.ok()) << c.payload;
            EXPECT_NE(bytes.error().find(c.rejection), std::string::npos) << bytes.error();
        }
    }
}

// Arguments that are members of the payload: each read on its own, in the row's order, the first
// fault named; an optional one may be missing or null.
TEST(CommandArguments, PayloadMembersByTheBodysTypes) {
    // One parameter of each kind the cases need. It is called nowhere; decltype(body) below passes
    // on its parameter types.
    const auto body = [](const CommandCall&, const std::string&, bool, std::uint16_t,
                         const std::optional<std::string>&, double) { return Status(); };
    // Without a key these are members of the payload itself, matched to the parameters by
    // position: "port" goes with the std::uint16_t and "note" with the optional string.
    constexpr auto where = members({"label", "on", "port", "note", "size"});
    const auto decode = [&](std::string_view payload) {
        return shell::body_arguments<decltype(body)>("c", where, payload);
    };

    // The members stand in reverse order and "x" is unknown, but the tuple comes out in the row's
    // order. 65535 is the largest port that fits.
    const auto all =
        decode(R"({"size":1.5,"note":"n","port":65535,"on":true,"label":"main","x":[{"y":null}]})");
    ASSERT_TRUE(all.ok()) << all.error();
    EXPECT_EQ(*all, std::make_tuple(std::string("main"), true, std::uint16_t{65535},
                                    std::optional<std::string>("n"), 1.5));
    // A missing "note" and a null one both give nullopt. The size is written as the integer -2,
    // which a double parameter accepts.
    for (const char* without_note :
         {R"({"label":"a","on":false,"port":0,"size":-2})",
          R"({"label":"a","on":false,"port":0,"size":-2,"note":null})"}) {
        const auto decoded = decode(without_note);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(std::get<3>(*decoded), std::nullopt) << without_note;
    }

    struct Case {
        const char* payload;
        const char* rejection;
    };
    // Each sentence names the argument at fault and not the record. A payload of null has no
    // members, so the first name in the row is the one reported missing. 65536 is one above the
    // range of u16 and gives "invalid value", whereas the string "1" is never converted to a
    // number and gives "invalid type".
    const Case cases[] = {
        {"null", "invalid args `label` for command `c`: command c missing required key label"},
        {R"({"on":true,"port":1,"size":1})",
         "invalid args `label` for command `c`: command c missing required key label"},
        {R"({"label":"a","port":1,"size":1})",
         "invalid args `on` for command `c`: command c missing required key on"},
        {R"({"label":"a","on":1,"port":1,"size":1})",
         "invalid args `on` for command `c`: invalid type: integer `1`, expected a boolean"},
        {R"({"label":"a","on":true,"port":65536,"size":1})",
         "invalid args `port` for command `c`: invalid value: integer `65536`, expected u16"},
        {R"({"label":"a","on":true,"port":"1","size":1})",
         "invalid args `port` for command `c`: invalid type: string \"1\", expected u16"},
        {R"({"label":"a","on":true,"port":1,"note":2,"size":1})",
         "invalid args `note` for command `c`: invalid type: integer `2`, expected a string"},
        {R"({"label":"a","on":true,"port":1,"size":"1"})",
         "invalid args `size` for command `c`: invalid type: string \"1\", expected f64"},
        // A fault anywhere in the text is the first argument's.
        {R"({"label":"a","on":true,"port":1,"size":1,})", "invalid args `label` for command `c`: "},
    };
    for (const auto& c : cases) {
        const auto decoded = decode(c.payload);
        ASSERT_FALSE(decoded.ok()) << c.payload;
        // Only the start is compared, because the last case leaves out the parser's own words
        // after the colon. There the comma before the closing brace spoils the whole text, so
        // "label" is blamed although its value is sound.
        EXPECT_TRUE(decoded.error().starts_with(c.rejection)) << decoded.error();
    }
}

// The page API's rows answer every fault with their own sentence; a row without arguments reads
// nothing of the payload.
TEST(CommandArguments, RowsMaySayTheirOwnRejection) {
    const auto body = [](const CommandCall&, bool) { return Status(); };
    // The given sentence replaces the usual one completely, without the argument or the command in
    // front.
    constexpr auto where = members({"fullscreen"}).rejected_as("needs a boolean `fullscreen`");
    // Covers the different ways to fail: no text, no object, no member, a wrong type, text cut off
    // before its closing brace, and null, which is no boolean where the parameter is not optional.
    for (const char* payload : {"", "[]", "{}", R"({"fullscreen":"yes"})", R"({"fullscreen":true)",
                                R"({"fullscreen":null})"}) {
        EXPECT_EQ(shell::body_arguments<decltype(body)>("set_fullscreen", where, payload).error(),
                  "needs a boolean `fullscreen`")
            << payload;
    }
    // The replaced sentence does not make the row stricter: an extra member is still ignored.
    EXPECT_EQ(shell::body_arguments<decltype(body)>("set_fullscreen", where,
                                                    R"({"fullscreen":false,"x":1})")
                  .value(),
              std::make_tuple(false));

    const auto none = [](const CommandCall&) { return Status(); };
    // With no names to look up the text is not even parsed, so a payload that is not JSON
    // succeeds.
    EXPECT_TRUE(
        shell::body_arguments<decltype(none)>("is_fullscreen", ArgumentNames<0>{}, "not json")
            .ok());
}

TEST(CommandArguments, NotFoundKeepsTheNameAsReceived) {
    // The name goes into the sentence with its capitals and trailing blank, hence the two blanks
    // before "not".
    EXPECT_EQ(command_not_found("Download_File "), "command Download_File  not found");
}

}  // namespace
}  // namespace halvik
