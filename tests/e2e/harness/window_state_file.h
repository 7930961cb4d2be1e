// The file in which the application remembers its windows between runs, written and read here
// independently of the application's own code: a little-endian u64 record count, then per record
// a u64 label length, the label, two f64 sizes, four i32 positions and four boolean bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/temp_home.h"

namespace halvik::e2e {

// The bundle identifier the configuration directory is named after.
inline constexpr std::string_view kBundleIdentifier = "com.vorn.7248fa";
// The size of a file holding the one record of the main window ("vorn").
inline constexpr std::size_t kOneRecordFileSize = 56;

struct StateRecord {
    std::string label = "vorn";
    double width = 0;  // inner size, logical pixels
    double height = 0;
    std::int32_t x = 0;  // outer (frame) position, physical pixels
    std::int32_t y = 0;
    std::int32_t prior_x = 0;
    std::int32_t prior_y = 0;
    // Raw bytes, so a test can write values other than 0 and 1.
    std::uint8_t maximized = 0;
    std::uint8_t visible = 1;
    std::uint8_t decorated = 1;
    std::uint8_t fullscreen = 0;

    bool operator==(const StateRecord&) const = default;
};

std::string to_string(const StateRecord& record);

// `config_dir`/com.vorn.7248fa/.window-state for the account of `home`.
std::filesystem::path window_state_path(const TempHome& home);

std::string encode_state_file(const std::vector<StateRecord>& records);

// The records of a file the application wrote, read strictly: nothing when the bytes are short,
// hold a boolean other than 0 or 1, or do not end exactly after the last record.
std::optional<std::vector<StateRecord>> decode_state_file(std::string_view bytes);

}  // namespace halvik::e2e
