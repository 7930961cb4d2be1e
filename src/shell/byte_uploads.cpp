#include "shell/byte_uploads.h"

#include <sys/random.h>

#include <array>
#include <charconv>
#include <new>
#include <optional>

namespace halvik::shell {

namespace {

struct ChunkAddress {
    std::string_view secret;
    std::string_view id;
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
};

std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool is_upload_id(std::string_view id) {
    constexpr std::size_t kLongest = 64;
    if (id.empty() || id.size() > kLongest) return false;
    for (const char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// "/SECRET/ID/OFFSET/TOTAL"
std::optional<ChunkAddress> parse_address(std::string_view path) {
    std::array<std::string_view, 4> parts;
    if (!path.starts_with('/')) return std::nullopt;
    path.remove_prefix(1);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto slash = path.find('/');
        const bool last = i + 1 == parts.size();
        if (last != (slash == std::string_view::npos)) return std::nullopt;
        parts[i] = path.substr(0, slash);
        if (!last) path.remove_prefix(slash + 1);
    }
    const auto offset = decimal(parts[2]);
    const auto total = decimal(parts[3]);
    if (!is_upload_id(parts[1]) || !offset || !total) return std::nullopt;
    return ChunkAddress{parts[0], parts[1], *offset, *total};
}

// Compares in time independent of where the texts differ, so the secret cannot be found by
// timing failed posts.
bool same_secret(std::string_view given, std::string_view secret) {
    if (given.size() != secret.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

}  // namespace

Status ByteUploads::receive(std::string_view path, std::string_view origin, Chunk chunk,
                            std::function<void()> ready_for_more, Clock::time_point now) {
    drop_expired(now);
    const auto address = parse_address(path);
    if (!address || !same_secret(address->secret, secret_)) return fail("no such upload address");
    if (chunk.empty() || chunk.size() > kMaxChunk)
        return fail("an upload chunk holds 1 to " + std::to_string(kMaxChunk) + " bytes");
    if (address->offset > address->total || chunk.size() > address->total - address->offset)
        return fail("the chunk runs past the end of its upload");

    auto upload = uploads_.find(address->id);
    if (upload == uploads_.end()) {
        if (address->offset != 0) return fail("upload " + std::string(address->id) + " is unknown");
        if (address->total > kMaxHeld - held_)
            return fail("too many bytes are waiting for their calls already");
        upload = uploads_
                     .emplace(std::string(address->id),
                              Upload{std::string(origin), address->total, 0, new_store(), now})
                     .first;
        held_ += address->total;
    } else if (upload->second.origin != origin || upload->second.total != address->total ||
               upload->second.received != address->offset) {
        drop(upload);
        return fail("the chunk does not continue upload " + std::string(address->id));
    }
    Upload& found = upload->second;
    found.received += chunk.size();
    found.last_seen = now;
    if (found.bytes.spool) {
        found.bytes.spool->append(std::move(chunk), std::move(ready_for_more));
        return {};
    }
    try {
        Bytes& bytes = found.bytes.bytes;
        if (bytes.empty()) bytes.reserve(found.total);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    } catch (const std::bad_alloc&) {
        drop(upload);
        return fail("out of memory for the upload");
    }
    if (ready_for_more) ready_for_more();
    return {};
}

ByteSource ByteUploads::new_store() const {
    // A spool for every upload, small ones included: one path, and no upload held in memory.
    if (!spool_directory_) return {};
    const auto directory = spool_directory_();
    if (!directory) return {};
    auto spool = ByteSpool::open(*directory);
    if (!spool) return {};
    return ByteSource{{}, std::move(spool).value()};
}

Result<ByteSource> ByteUploads::take(std::string_view id, std::string_view origin,
                                     Clock::time_point now) {
    drop_expired(now);
    auto upload = uploads_.find(id);
    if (upload == uploads_.end())
        return fail("the bytes of upload " + std::string(id) + " never arrived or expired");
    Upload& found = upload->second;
    const bool usable = found.origin == origin && found.received == found.total;
    ByteSource bytes = std::move(found.bytes);
    drop(upload);
    if (!usable) return fail("upload " + std::string(id) + " is incomplete or not this frame's");
    return bytes;
}

void ByteUploads::drop_expired(Clock::time_point now) {
    for (auto upload = uploads_.begin(); upload != uploads_.end();) {
        auto next = std::next(upload);
        if (now - upload->second.last_seen > kExpiry) drop(upload);
        upload = next;
    }
}

void ByteUploads::drop(std::map<std::string, Upload, std::less<>>::iterator upload) {
    held_ -= upload->second.total;
    uploads_.erase(upload);
}

std::string bridge_base(std::string_view scheme, const ByteUploads& uploads) {
    return std::string(scheme) + "://bridge/" + uploads.secret() + "/";
}

bool is_call_address(std::string_view path, const ByteUploads& uploads) {
    constexpr std::string_view kCall = "/call";
    if (path.size() < 1 + kCall.size() || !path.starts_with('/') || !path.ends_with(kCall))
        return false;
    return same_secret(path.substr(1, path.size() - 1 - kCall.size()), uploads.secret());
}

std::string random_upload_secret() {
    std::array<unsigned char, 16> random{};
    std::size_t filled = 0;
    while (filled < random.size()) {
        const auto got = ::getrandom(random.data() + filled, random.size() - filled, 0);
        if (got > 0) filled += static_cast<std::size_t>(got);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string secret;
    for (const unsigned char byte : random) {
        secret += kDigits[byte >> 4];
        secret += kDigits[byte & 0xf];
    }
    return secret;
}

}  // namespace halvik::shell
