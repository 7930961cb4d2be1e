/*
 * Checks a JSON reader that decodes straight into typed values and reports the first fault with
 * its line and column. Two routes are used: skip_value followed by finish tests the grammar alone,
 * while read_document converts to a C++ type as well. Records are driven by a list of named
 * fields, and lower-level member callbacks let a caller pick values by hand. Exact error texts are
 * compared, so wording, positions and the precedence between faults are all part of what must stay
 * stable.
 */
#include "util/text/json_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvik {
namespace {

// A record with one field of each kind the decoders support.
struct Sample {
    std::string name;
    bool flag = false;
    double size = 0;
    std::vector<std::uint8_t> bytes;
    // Holds nothing when the JSON value is null; the key itself must still be present.
    std::optional<std::string> note;
};

// Gives json::read_document a way to decode a Sample. The field order matters for errors: when
// several are missing, the first in this list is the one named.
Status read_value(json::Reader& reader, Sample& sample) {
    using json::field;
    return json::read_record(reader, sample, "struct Sample", field("name", &Sample::name),
                             field("flag", &Sample::flag), field("size", &Sample::size),
                             field("bytes", &Sample::bytes), field("note", &Sample::note));
}

// Turns success into a marker text, so an unexpected success shows up as a readable mismatch.
template <class T>
std::string error_of(const Result<T>& result) {
    return result ? "(no error)" : result.error();
}

// Checks syntax alone: the text must be one JSON value of any type.
std::string syntax_error(std::string_view text) {
    // The finish call catches text left over after the value, as in "{} x". It runs just when
    // skipping succeeded, so the first fault is the one reported.
    json::Reader reader(text);
    Status status = reader.skip_value();
    if (status) status = reader.finish();
    return status ? "(no error)" : status.error();
}

// Holds std::string rather than a C string because some texts contain a NUL byte and need an
// explicit length.
struct ErrorCase {
    std::string text;
    std::string error;
};

TEST(JsonReaderSyntax, FaultsAreDescribedWithTheirPosition) {
    // Lines start at 1, and a column counts the bytes up to and including the offending one. In
    // {"a" 1} the colon is missed at the 1, the sixth byte. At the end of the text the column is
    // that of the last byte, or 0 when the current line is empty.
    const std::vector<ErrorCase> cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n", "EOF while parsing a value at line 2 column 0"},
        {"{\n\n", "EOF while parsing an object at line 3 column 0"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {"[1,", "EOF while parsing a list at line 1 column 3"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"[nul", "EOF while parsing a value at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,\n}", "trailing comma at line 2 column 1"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":}", "expected value at line 1 column 6"},
        {"[,1]", "expected value at line 1 column 2"},
        {"[tru]", "expected ident at line 1 column 5"},
        {"[True]", "expected value at line 1 column 2"},
        {"[NaN]", "expected value at line 1 column 2"},
        {"[Infinity]", "expected value at line 1 column 2"},
        {"['a']", "expected value at line 1 column 2"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},  // byte order mark
        {"{} x", "trailing characters at line 1 column 4"},
        {"{}\n\n  }", "trailing characters at line 3 column 3"},
        {"[1]\f", "trailing characters at line 1 column 4"},  // form feed is not white space
        {std::string("[1]\0", 4), "trailing characters at line 1 column 4"},
        // Columns count bytes, so a two-byte character before the fault counts twice.
        {"{\"\xC3\xA9\":1 x}", "expected `,` or `}` at line 1 column 9"},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(syntax_error(text), error) << "text: " << text;
    }
}

TEST(JsonReaderSyntax, NumbersFollowTheJsonGrammar) {
    // A leading zero ends the integer part, so a second digit is a number fault. In [0x10] the 0
    // is a complete number, and the x is reported as a missing comma or bracket instead.
    const std::vector<ErrorCase> cases = {
        {"[01]", "invalid number at line 1 column 3"},
        {"[-01]", "invalid number at line 1 column 4"},
        {"[1.]", "invalid number at line 1 column 4"},
        {"[1.e5]", "invalid number at line 1 column 4"},
        {"[-]", "invalid number at line 1 column 3"},
        {"[-a]", "invalid number at line 1 column 3"},
        {"[1e]", "invalid number at line 1 column 4"},
        {"[1e+]", "invalid number at line 1 column 5"},
        {"[.5]", "expected value at line 1 column 2"},
        {"[+1]", "expected value at line 1 column 2"},
        {"[0x10]", "expected `,` or `]` at line 1 column 3"},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(syntax_error(text), error) << "text: " << text;
    }
    // Skipping checks the form without converting, so 1e400 passes here although reading it as a
    // double fails.
    for (const char* valid : {"0", "-0", "0.5", "-12.25e-3", "1E5", "1e+5", "1e400", "1e-400",
                              "123456789012345678901234567890"}) {
        EXPECT_EQ(syntax_error(valid), "(no error)") << valid;
    }
}

TEST(JsonReaderSyntax, StringsRejectControlCharactersBadEscapesAndBadUtf8) {
    const std::vector<ErrorCase> cases = {
        {"[\"a\x01\"]",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {std::string("[\"a\0\"]", 6),
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {"[\"a\nb\"]",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {"[\"a\tb\"]",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {"[\"\\x\"]", "invalid escape at line 1 column 4"},
        {"[\"\\'\"]", "invalid escape at line 1 column 4"},
        {"[\"\\u12G4\"]", "invalid escape at line 1 column 7"},
        {"[\"\\u12", "EOF while parsing a string at line 1 column 6"},
        {"[\"\\", "EOF while parsing a string at line 1 column 3"},
        {"[\"\\uD800\"]", "lone leading surrogate in hex escape at line 1 column 9"},
        {"[\"\\uD800\\n\"]", "lone leading surrogate in hex escape at line 1 column 9"},
        {"[\"\\uD800\\u0041\"]", "lone leading surrogate in hex escape at line 1 column 14"},
        {"[\"\\uD800\\uD800\"]", "lone leading surrogate in hex escape at line 1 column 14"},
        {"[\"\\uDC00\"]", "lone trailing surrogate in hex escape at line 1 column 8"},
        {"[\"\xC3\x28\"]", "invalid UTF-8 in string at line 1 column 3"},      // bad continuation
        {"[\"\x80\"]", "invalid UTF-8 in string at line 1 column 3"},          // stray continuation
        {"[\"\xC0\xAF\"]", "invalid UTF-8 in string at line 1 column 3"},      // overlong '/'
        {"[\"\xE0\x80\xAF\"]", "invalid UTF-8 in string at line 1 column 3"},  // overlong
        {"[\"\xED\xA0\x80\"]", "invalid UTF-8 in string at line 1 column 3"},  // encoded surrogate
        {"[\"\xF4\x90\x80\x80\"]", "invalid UTF-8 in string at line 1 column 3"},  // above U+10FFFF
        {"[\"\xFF\"]", "invalid UTF-8 in string at line 1 column 3"},
        {"[\"\xE2\x82", "invalid UTF-8 in string at line 1 column 3"},  // cut short
        {"[\xC3\xA9]", "expected value at line 1 column 2"},            // UTF-8 outside a string
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(syntax_error(text), error) << "text: " << text;
    }
}

TEST(JsonReaderStrings, EscapesAndUtf8AreDecoded) {
    // Surrogate pairs join into one character: D83D DE00 is 0x10000 + 0x3D * 0x400 + 0x200 =
    // 0x1F600, four bytes in UTF-8. An escaped NUL is decoded into a string of length one, which
    // is why its expected value is built with a length. DEL, 0x7F, may stand unescaped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("plain")", "plain"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9"},
        {R"("\u0000")", std::string("\0", 1)},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
        {"\"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \x7F\"",
         "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \x7F"},
        {R"("a\nb" )", "a\nb"},
    };
    // ASSERT_TRUE ends the test on a failure, so value() is not reached on a result that holds an
    // error.
    for (const auto& [text, decoded] : cases) {
        const Result<std::string> result = json::read_document<std::string>(text);
        ASSERT_TRUE(result) << text << ": " << result.error();
        EXPECT_EQ(result.value(), decoded) << text;
    }
}

TEST(JsonReaderSyntax, WhiteSpaceIsSpaceTabLineFeedAndCarriageReturn) {
    // White space is accepted before, after and between all tokens, including around the colon.
    EXPECT_EQ(syntax_error(" \t\r\n[ 1 ,\t{ \"a\" :\r\n2 } ]\r\n\t "), "(no error)");
}

TEST(JsonReaderSyntax, NestingIsLimited) {
    // Builds depth opening brackets followed by as many closing ones, so the text is valid apart
    // from its nesting. Level 128 is the deepest allowed, and the 129th opening bracket is refused
    // at its own column.
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    EXPECT_EQ(syntax_error(nested(128)), "(no error)");
    EXPECT_EQ(syntax_error(nested(129)), "recursion limit exceeded at line 1 column 129");
    // Deep enough to overflow the stack if the limit were missing.
    EXPECT_EQ(syntax_error(std::string(1'000'000, '[')),
              "recursion limit exceeded at line 1 column 129");
}

TEST(JsonReaderNumbers, DoublesAcceptEveryNumberForm) {
    // The same value in different spellings must come out equal: 120000e-2 is exactly 1200.
    // Comparison is exact, with no tolerance, so the conversion has to be correctly rounded right
    // out to the largest and smallest doubles.
    const std::vector<std::pair<std::string, double>> cases = {
        {"1200", 1200.0},
        {"1200.0", 1200.0},
        {"1.2e3", 1200.0},
        {"12E2", 1200.0},
        {"1.2E+3", 1200.0},
        {"120000e-2", 1200.0},
        {"0.1", 0.1},
        {"-2.5", -2.5},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"4.9e-324", 4.9e-324},
        {"1e-400", 0.0},  // too small for a double: zero, as other readers do
        {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const auto& [text, value] : cases) {
        const Result<double> result = json::read_document<double>(text);
        ASSERT_TRUE(result) << text << ": " << result.error();
        EXPECT_EQ(result.value(), value) << text;
    }
    // Negative zero equals zero under ==, so the sign bit is tested separately. A negative number
    // too small for a double keeps its sign as well.
    for (const char* negative_zero : {"-0", "-0.0", "-1e-400"}) {
        const Result<double> result = json::read_document<double>(negative_zero);
        ASSERT_TRUE(result) << negative_zero;
        EXPECT_TRUE(result.value() == 0 && std::signbit(result.value())) << negative_zero;
    }
    // Overflow is an error, unlike underflow, which gives zero.
    EXPECT_EQ(error_of(json::read_document<double>("1e400")),
              "number out of range at line 1 column 5");
    // The type fault is found at the opening bracket, so the number inside is not examined. Read
    // as a list of doubles, the same text gets as far as the number and reports its range.
    EXPECT_EQ(error_of(json::read_document<double>("[-1.8e308]")),
              "invalid type: sequence, "
              "expected f64 at line 1 column 1");
    EXPECT_EQ(error_of(json::read_document<std::vector<double>>("[-1.8e308]")),
              "number out of range at line 1 column 10");
}

TEST(JsonReaderNumbers, IntegersTakeIntegerSyntaxWithinRange) {
    using Bytes = std::vector<std::uint8_t>;
    // The value -0 is accepted for an unsigned type and becomes 0, while -1 is out of range.
    const Result<Bytes> bytes = json::read_document<Bytes>("[0, 1, 127, 128, 255, -0]");
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(bytes.value(), (Bytes{0, 1, 127, 128, 255, 0}));

    // Spelling decides the type: 1.0 and 1e2 are floating point even though their values are
    // whole, and 1e2 is shown as 100.0. An integer too long for 64 bits is still quoted digit for
    // digit. For 1e999 the range fault comes before the type fault. Scalar faults are placed at
    // the byte after the value, so 256 in [256] is reported at column 5, the closing bracket.
    const std::vector<ErrorCase> cases = {
        {"[256]", "invalid value: integer `256`, expected u8 at line 1 column 5"},
        {"[-1]", "invalid value: integer `-1`, expected u8 at line 1 column 4"},
        {"[99999999999999999999999]",
         "invalid value: integer `99999999999999999999999`, expected u8 at line 1 column 25"},
        {"[1.5]", "invalid type: floating point `1.5`, expected u8 at line 1 column 5"},
        {"[1.0]", "invalid type: floating point `1.0`, expected u8 at line 1 column 5"},
        {"[1e2]", "invalid type: floating point `100.0`, expected u8 at line 1 column 5"},
        {"[1e999]", "number out of range at line 1 column 7"},
        {"[\"1\"]", "invalid type: string \"1\", expected u8 at line 1 column 5"},
        {"[true]", "invalid type: boolean `true`, expected u8 at line 1 column 6"},
        {"[null]", "invalid type: null, expected u8 at line 1 column 6"},
        {"[[1]]", "invalid type: sequence, expected u8 at line 1 column 2"},
        {"[{}]", "invalid type: map, expected u8 at line 1 column 2"},
        {"{}", "invalid type: map, expected a sequence at line 1 column 1"},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(error_of(json::read_document<Bytes>(text)), error) << text;
    }

    // Each pair takes the last value that fits and the first that does not, such as 4294967295 and
    // 4294967296 for 32 unsigned bits.
    EXPECT_EQ(json::read_document<std::uint32_t>("4294967295").value(), 4294967295u);
    EXPECT_EQ(error_of(json::read_document<std::uint32_t>("4294967296")),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
    EXPECT_EQ(json::read_document<std::int32_t>("-2147483648").value(), INT32_MIN);
    EXPECT_EQ(error_of(json::read_document<std::int32_t>("-2147483649")),
              "invalid value: integer `-2147483649`, expected i32 at line 1 column 11");
    EXPECT_EQ(json::read_document<std::int64_t>("-9223372036854775808").value(), INT64_MIN);
    EXPECT_EQ(error_of(json::read_document<std::int64_t>("9223372036854775808")),
              "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
    EXPECT_EQ(json::read_document<std::uint64_t>("18446744073709551615").value(), UINT64_MAX);
}

TEST(JsonReaderTypes, OnlyTheExactJsonTypeIsAccepted) {
    // A value of the wrong type is parsed before it is described, so a broken one, such as nil or
    // an unclosed string, gives its syntax fault instead. Strings are quoted in the message with
    // their quotes and line breaks escaped again. Lists and objects are named by kind alone and
    // reported at their opening bracket.
    const std::vector<ErrorCase> cases = {
        {"1", "invalid type: integer `1`, expected a boolean at line 1 column 1"},
        {"-7 ", "invalid type: integer `-7`, expected a boolean at line 1 column 3"},
        {"0.5", "invalid type: floating point `0.5`, expected a boolean at line 1 column 3"},
        {"\"true\"", "invalid type: string \"true\", expected a boolean at line 1 column 6"},
        {"\"a\\\"b\\n\"",
         "invalid type: string \"a\\\"b\\n\", expected a boolean at line 1 column 8"},
        {"null", "invalid type: null, expected a boolean at line 1 column 4"},
        {"[]", "invalid type: sequence, expected a boolean at line 1 column 1"},
        {"nil", "expected ident at line 1 column 2"},
        {"\"x", "EOF while parsing a string at line 1 column 2"},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(error_of(json::read_document<bool>(text)), error) << text;
    }
    EXPECT_EQ(error_of(json::read_document<std::string>("true")),
              "invalid type: boolean `true`, expected a string at line 1 column 4");
    EXPECT_EQ(error_of(json::read_document<double>("\"1200\"")),
              "invalid type: string \"1200\", expected f64 at line 1 column 6");
    EXPECT_EQ(error_of(json::read_document<double>("false")),
              "invalid type: boolean `false`, expected f64 at line 1 column 5");

    // A page may send megabytes where a number belongs; the description stays short.
    const std::string long_text = "\"" + std::string(5000, 'x') + "\"";
    const std::string error = error_of(json::read_document<double>(long_text));
    EXPECT_LT(error.size(), 300u);
    // The cut text ends in three dots inside the quotes, and the expected type still follows it.
    EXPECT_NE(error.find("xxx...\", expected f64"), std::string::npos) << error;
}

TEST(JsonReaderRecords, ReadsEveryFieldInAnyOrder) {
    // The keys come in the reverse of the declared order, which shows that fields are matched by
    // name and not by position.
    const Result<Sample> sample = json::read_document<Sample>(
        R"({"note": "hi", "bytes": [1, 2, 255], "size": 1.5e1, "flag": true, "name": "a"})");
    ASSERT_TRUE(sample) << sample.error();
    EXPECT_EQ(sample->name, "a");
    EXPECT_TRUE(sample->flag);
    EXPECT_EQ(sample->size, 15.0);
    EXPECT_EQ(sample->bytes, (std::vector<std::uint8_t>{1, 2, 255}));
    EXPECT_EQ(sample->note, "hi");

    // Keys are compared after decoding escapes.
    const Result<Sample> escaped = json::read_document<Sample>(
        R"({"n\u0061me": "b", "flag": false, "size": 0, "bytes": [], "note": null})");
    ASSERT_TRUE(escaped) << escaped.error();
    EXPECT_EQ(escaped->name, "b");
    EXPECT_EQ(escaped->note, std::nullopt);
}

TEST(JsonReaderRecords, EveryFieldIsRequiredAndAppearsOnce) {
    // A missing field can be known just at the closing brace, so that is its position: {} gives
    // column 2. A duplicate is caught right after its key, before its value is read. The key
    // "Name" is treated as unknown and skipped, which leaves name missing. In the two-member case
    // size, bytes and note are all absent, and size is named because it is declared first.
    const std::vector<ErrorCase> cases = {
        {R"({"flag": true, "size": 1, "bytes": [], "note": null})",
         "missing field `name` at line 1 column 52"},
        {"{\n  \"name\": \"a\",\n  \"flag\": true\n}", "missing field `size` at line 4 column 1"},
        {"{}", "missing field `name` at line 1 column 2"},
        // Keys are case-sensitive.
        {R"({"Name": "a", "flag": true, "size": 1, "bytes": [], "note": null})",
         "missing field `name` at line 1 column 65"},
        {"{\n  \"name\": \"a\",\n  \"name\" : \"b\"}", "duplicate field `name` at line 3 column 9"},
        {R"({"name": "a", "flag": true, "flag": true})",
         "duplicate field `flag` at line 1 column 35"},
        // An optional value still needs its key.
        {R"({"name": "a", "flag": true, "size": 1, "bytes": []})",
         "missing field `note` at line 1 column 51"},
        {R"({"name": "a", "flag": true, "size": 1, "bytes": [], "note": 1})",
         "invalid type: integer `1`, expected a string at line 1 column 62"},
        {R"(["a", true, 1, [], null])",
         "invalid type: sequence, expected struct Sample at line 1 column 1"},
        {R"({"name": "a",})", "trailing comma at line 1 column 14"},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(error_of(json::read_document<Sample>(text)), error) << text;
    }
}

TEST(JsonReaderRecords, UnknownKeysAreSkippedWithTheirWholeValue) {
    // The skipped values contain keys called name and flag. They must neither fill the record nor
    // count as duplicates of the real ones.
    const std::string text = R"({
        "extra": {"name": 1, "deep": [[{"x": [true, null, "\u00e9"]}], -1.5e3]},
        "name": "a", "flag": false, "size": 2, "bytes": [3], "note": "n",
        "list": [1, {"flag": 2}, "s"], "extra": null, "empty": {}, "none": []
    })";
    const Result<Sample> sample = json::read_document<Sample>(text);
    ASSERT_TRUE(sample) << sample.error();
    EXPECT_EQ(sample->name, "a");
    EXPECT_EQ(sample->bytes, std::vector<std::uint8_t>{3});

    // What is skipped must still be JSON.
    const std::vector<ErrorCase> cases = {
        {R"({"extra": [1, 2,], "name": "a"})", "trailing comma at line 1 column 17"},
        {R"({"extra": {"a" 1}})", "expected `:` at line 1 column 16"},
        {R"({"extra": "\q"})", "invalid escape at line 1 column 13"},
        {R"({"extra": 01})", "invalid number at line 1 column 12"},
        {R"({"extra": tru})", "expected ident at line 1 column 14"},
        {R"({"extra": })", "expected value at line 1 column 11"},
    };
    // These records also lack required fields, but the syntax fault comes first and is the one
    // reported.
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(error_of(json::read_document<Sample>(text)), error) << text;
    }
}

// Named members read by index, as a command's arguments are: the ones not required may be left
// out, every one appears at most once.
TEST(JsonReaderRecords, NamedMembersMayBeOptional) {
    struct Case {
        const char* text;
        const char* error;  // nothing: reads
        std::string seen;   // the members read, in order
    };
    // The list of members seen is checked on failures too. When a is missing, b has already been
    // read; on a second b the callback is not called again, so "ab" does not become "abb". The
    // unknown x is skipped without reaching the callback.
    const std::vector<Case> cases = {
        {R"({"b": 2, "x": [0], "a": 1})", nullptr, "ba"},
        {R"({"a": 1})", nullptr, "a"},
        {R"({"b": 2})", "missing field `a` at line 1 column 8", "b"},
        {R"({"a": 1, "b": 2, "b": 3})", "duplicate field `b` at line 1 column 21", "ab"},
        {"[]", "invalid type: sequence, expected the pair at line 1 column 1", ""},
    };
    // The two arrays run in parallel: required[i] applies to names[i], so a must appear and b may
    // be left out.
    const std::array<std::string_view, 2> names{"a", "b"};
    const std::array<bool, 2> required{true, false};
    for (const auto& c : cases) {
        json::Reader reader(c.text);
        std::string seen;
        Status status =
            json::read_members(reader, "the pair", names, required, [&](std::size_t index) {
                seen += names[index];
                return reader.skip_value();
            });
        if (status) status = reader.finish();
        EXPECT_EQ(status ? "(no error)" : status.error(), c.error ? c.error : "(no error)")
            << c.text;
        EXPECT_EQ(seen, c.seen) << c.text;
    }
}

TEST(JsonReaderOptions, PositionsCanBeLeftOut) {
    // Without positions each message ends before its "at line" part and is otherwise worded the
    // same, so callers can compare it regardless of layout.
    const json::ReaderOptions no_positions{.positions = false};
    EXPECT_EQ(error_of(json::read_document<Sample>(R"({"name": "a"})", no_positions)),
              "missing field `flag`");
    EXPECT_EQ(error_of(json::read_document<std::vector<std::uint8_t>>("[1, 256]", no_positions)),
              "invalid value: integer `256`, expected u8");
    EXPECT_EQ(error_of(json::read_document<bool>("true x", no_positions)), "trailing characters");
}

TEST(JsonReaderObjects, MembersCanBeReadByHand) {
    // The way a command takes one member out of its argument object.
    json::Reader reader(R"({"other": [1, {"params": 0}], "params": {"url": "u"}, "more": 1})");
    std::string params_url;
    bool found = false;
    // The first callback runs for each member with its key and must consume the value. The second
    // runs once the members are done, and can still turn a well-formed object into a failure.
    const Status status = reader.read_object(
        "a map",
        [&](std::string_view key) -> Status {
            // Skipping the whole of other hides the params nested inside it, so the match is made
            // at the top level alone.
            if (key != "params") return reader.skip_value();
            found = true;
            return reader.read_object(
                "a map",
                [&](std::string_view inner) -> Status {
                    // The inner object is read by the same reader, so one of these calls must
                    // consume each value to leave it at the right place for the outer loop.
                    return inner == "url" ? reader.read_string(params_url) : reader.skip_value();
                },
                [] { return Status(); });
        },
        [&]() -> Status { return found ? Status() : reader.fail_here("missing params"); });
    ASSERT_TRUE(status) << status.error();
    // The member more, which follows params, must have been consumed too for nothing to be left
    // over.
    EXPECT_TRUE(reader.finish());
    EXPECT_EQ(params_url, "u");
}

}  // namespace
}  // namespace halvik
