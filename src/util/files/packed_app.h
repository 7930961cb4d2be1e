// The documents of a packed application: a copy of the program with a trailer appended that
// replaces what the build compiled in. The trailer is read from the program's own file at start,
// so making a new application is a file copy and an append, with no compiler and no rewriting of
// the executable's loaded image.
//
// Layout, all integers little-endian:
//   entries: repeated { u32 name length, name, u64 data length, data }
//   footer:  u64 length of the entries, then the 16 bytes of kPackedMagic
// A program without the footer is an ordinary build and uses its compiled-in documents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace halvik {

inline constexpr std::string_view kPackedMagic{"\0HALVIK-PACKED-1", 16};
inline constexpr std::size_t kPackedFooterSize = 8 + kPackedMagic.size();

struct PackedDocuments {
    std::string app_document;
    std::string shell_settings_document;
    std::string bundle_identifier;
    std::string icon_png;

    bool operator==(const PackedDocuments&) const = default;
};

// The trailer for `documents`: entries and footer, ready to append to a program.
std::string encode_packed_trailer(const PackedDocuments& documents);

// The entries of a trailer (without its footer). Every document is required; a repeated entry,
// a length past the end, or bytes after the last entry fail; entries of other names are skipped.
Result<PackedDocuments> decode_packed_entries(std::string_view entries);

// Where the program itself ends in a file of `file_size` bytes whose last bytes are `tail` (at
// most kPackedFooterSize of them): the offset of the trailer's entries, or nullopt when the file
// carries no trailer. A footer whose length does not fit the file fails.
Result<std::optional<std::uint64_t>> find_packed_entries(std::string_view tail,
                                                         std::uint64_t file_size);

struct PackedFile {
    std::uint64_t program_size = 0;            // bytes before the trailer (all, without one)
    std::optional<PackedDocuments> documents;  // nullopt: no trailer
};

// Reads the trailer of the file at `path`. Failure texts: the system's for a file that cannot
// be read, or what is wrong with the trailer.
Result<PackedFile> read_packed_file(const std::string& path);

}  // namespace halvik
