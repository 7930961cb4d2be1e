/*
 * Pins the exact text the JSON writer appends for strings and doubles, then checks that the reader
 * turns such text back into the same value. Two small helpers collect the output in a fresh
 * string, so an expectation compares one whole token. The tables fix the spelling, while the round
 * trips cover bytes and bit patterns the tables leave out.
 */
#include "util/text/json_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "util/text/json_reader.h"

namespace halvik {
namespace {

std::string json_string(std::string_view text) {
    std::string out;
    json::append_json_string(out, text);
    return out;
}

std::string json_number(double value) {
    std::string out;
    json::append_json_number(out, value);
    return out;
}

TEST(JsonWriterString, EscapesOnlyQuoteBackslashAndControlCharacters) {
    // Slash, 0x7f and multi-byte UTF-8 must come out as they went in. The NUL case gives its
    // length, because a string built from a bare literal would end at the NUL and be empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"https://example.com/a?b=c&d", R"("https://example.com/a?b=c&d")"},  // '/' as it is
        {R"(a"b)", R"("a\"b")"},
        {R"(C:\dir\)", R"("C:\\dir\\")"},
        {R"(\")", R"("\\\"")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\x01\x0b\x0e\x1a\x1f", R"("\u0001\u000b\u000e\u001a\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"</script><!--", R"("</script><!--")"},
        {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", "\"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\""},
    };
    for (const auto& [text, written] : cases) {
        EXPECT_EQ(json_string(text), written) << written;
    }
}

TEST(JsonWriterString, EveryByteBelow0x80ReadsBackUnchanged) {
    std::string all;
    for (int c = 0; c < 0x80; ++c) all += static_cast<char>(c);
    const Result<std::string> read = json::read_document<std::string>(json_string(all));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), all);
}

TEST(JsonWriterNumber, UsesTheShortestFormWithAFixedLayout) {
    // Whole numbers keep a ".0" in the fixed layout. The switch to an exponent is pinned from both
    // sides: 9999999999999998.0 stays fixed and 1e16 does not; 0.00001 stays fixed and 9.99e-6
    // does not.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1200, "1200.0"},
        {780, "780.0"},
        {-1200, "-1200.0"},
        {1, "1.0"},
        {0.5, "0.5"},
        {1366.25, "1366.25"},
        {-1200.5, "-1200.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {123.456, "123.456"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {-1e16, "-1e16"},
        {1.2345e20, "1.2345e20"},
        {123456789012345680000.0, "1.2345678901234568e20"},
        {0.00001, "0.00001"},
        {0.000012, "0.000012"},
        {1.5e-7, "1.5e-7"},
        {-1e-7, "-1e-7"},
        {9.99e-6, "9.99e-6"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [value, written] : cases) {
        EXPECT_EQ(json_number(value), written) << written;
    }
}

TEST(JsonWriterNumber, EveryFiniteDoubleReadsBackExactly) {
    std::mt19937_64 bits(20240611);
    for (int i = 0; i < 20000; ++i) {
        const double value = std::bit_cast<double>(bits());
        // NaN and the infinities are written as null, so they cannot read back as a number.
        if (!std::isfinite(value)) continue;
        const std::string written = json_number(value);
        const Result<double> read = json::read_document<double>(written);
        ASSERT_TRUE(read) << written << ": " << read.error();
        // Comparing bits tells -0.0 from 0.0, which == would take as equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read.value()), std::bit_cast<std::uint64_t>(value))
            << written;
    }
}

}  // namespace
}  // namespace halvik
