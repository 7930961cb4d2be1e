/*
 * Appends named documents to a program as a trailer and reads them back out of such a file.
 * Encoding writes four entries, then a footer with their total length and the magic bytes. Reading
 * starts from the end: read_packed_file loads the footer, find_packed_entries turns it into the
 * offset where the entries begin, and decode_packed_entries splits that range into documents.
 * Because the footer has a fixed size and comes last, the length of the program in front need not
 * be known beforehand.
 */
#include "util/files/packed_app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include "util/files/file_descriptor.h"

namespace halvik {

namespace {

// The encoder and the decoder match entries by these exact names, so after renaming one, files
// packed earlier fail to decode with that entry missing.
constexpr std::string_view kAppEntry = "app.json";
constexpr std::string_view kShellEntry = "shell.json";
constexpr std::string_view kIdentityEntry = "identity";
constexpr std::string_view kIconEntry = "icon.png";

// Lowest byte first, whatever the machine's own byte order: 258 in 4 bytes becomes 02 01 00 00.
void append_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Starts at the last byte, the most significant, and shifts the earlier ones in below it, so 02 01
// 00 00 gives 258 again.
std::uint64_t read_le(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

void append_entry(std::string& out, std::string_view name, std::string_view data) {
    append_le(out, name.size(), 4);
    out += name;
    append_le(out, data.size(), 8);
    out += data;
}

std::string system_error(int error) {
    return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// Fills `out` to the size the caller gave it. pread takes its position as an argument, so the
// descriptor's own offset plays no part and a short read resumes at offset + done.
Status read_at(int fd, std::string& out, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(system_error(errno));
        // Happens when the file has shrunk since its size was taken; without this exit the loop
        // would never finish.
        if (got == 0) return fail("the file ended early");
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace

std::string encode_packed_trailer(const PackedDocuments& documents) {
    std::string out;
    append_entry(out, kAppEntry, documents.app_document);
    append_entry(out, kShellEntry, documents.shell_settings_document);
    append_entry(out, kIdentityEntry, documents.bundle_identifier);
    append_entry(out, kIconEntry, documents.icon_png);
    // Taken before the footer is added, so the length covers the entries alone.
    const std::uint64_t entries_size = out.size();
    append_le(out, entries_size, 8);
    out += kPackedMagic;
    return out;
}

Result<PackedDocuments> decode_packed_entries(std::string_view entries) {
    PackedDocuments documents;
    struct Slot {
        std::string_view name;
        std::string* target;
        // Kept apart from the target string, because an entry with no data bytes still counts as
        // present.
        bool seen = false;
    };
    std::array<Slot, 4> slots{{{kAppEntry, &documents.app_document},
                               {kShellEntry, &documents.shell_settings_document},
                               {kIdentityEntry, &documents.bundle_identifier},
                               {kIconEntry, &documents.icon_png}}};
    std::string_view rest = entries;
    while (!rest.empty()) {
        if (rest.size() < 4) return fail("packed entry header cut short");
        const std::uint64_t name_size = read_le(rest.substr(0, 4));
        rest.remove_prefix(4);
        // The name length came from 4 bytes, so adding 8 for the data length field cannot wrap in
        // 64 bits.
        if (rest.size() < name_size + 8) return fail("packed entry name cut short");
        const std::string_view name = rest.substr(0, name_size);
        rest.remove_prefix(name_size);
        const std::uint64_t data_size = read_le(rest.substr(0, 8));
        rest.remove_prefix(8);
        // The data length can be any 64-bit value, so it is compared alone, with no sum that could
        // wrap.
        if (rest.size() < data_size) {
            return fail("packed entry `" + std::string(name) + "` cut short");
        }
        const std::string_view data = rest.substr(0, data_size);
        rest.remove_prefix(data_size);
        for (Slot& slot : slots) {
            if (slot.name != name) continue;
            if (slot.seen) return fail("packed entry `" + std::string(name) + "` repeated");
            slot.seen = true;
            slot.target->assign(data);
        }
    }
    for (const Slot& slot : slots) {
        if (!slot.seen) return fail("packed entry `" + std::string(slot.name) + "` missing");
    }
    return documents;
}

Result<std::optional<std::uint64_t>> find_packed_entries(std::string_view tail,
                                                         std::uint64_t file_size) {
    if (tail.size() < kPackedFooterSize || file_size < kPackedFooterSize) {
        return std::optional<std::uint64_t>();
    }
    const std::string_view footer = tail.substr(tail.size() - kPackedFooterSize);
    if (footer.substr(8) != kPackedMagic) return std::optional<std::uint64_t>();
    const std::uint64_t entries_size = read_le(footer.substr(0, 8));
    // The size check at the top keeps this subtraction from going below zero.
    if (entries_size > file_size - kPackedFooterSize) {
        return fail("packed trailer longer than the program");
    }
    // With a 24-byte footer, a 1000-byte file holding 100 bytes of entries gives 1000 - 24 - 100 =
    // 876.
    return std::optional<std::uint64_t>(file_size - kPackedFooterSize - entries_size);
}

Result<PackedFile> read_packed_file(const std::string& path) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fail(system_error(errno));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return fail(system_error(errno));
    const auto file_size = static_cast<std::uint64_t>(status.st_size);

    PackedFile packed{file_size, std::nullopt};
    if (file_size < kPackedFooterSize) return packed;
    std::string tail(kPackedFooterSize, '\0');
    if (Status read = read_at(fd.get(), tail, file_size - kPackedFooterSize); !read) {
        return fail(read.error());
    }
    auto start = find_packed_entries(tail, file_size);
    if (!start) return fail(start.error());
    // The Result holds an optional: a failure was handled above, and an empty optional means an
    // ordinary program.
    if (!*start) return packed;

    std::string entries(file_size - kPackedFooterSize - **start, '\0');
    if (Status read = read_at(fd.get(), entries, **start); !read) return fail(read.error());
    auto documents = decode_packed_entries(entries);
    if (!documents) return fail(documents.error());
    packed.program_size = **start;
    packed.documents = std::move(*documents);
    return packed;
}

}  // namespace halvik
