/*
 * Collects the chunks of page uploads until a call takes them, and recognises the secret addresses
 * they are posted to. receive() checks the address and chunk, opens an entry at offset 0 after
 * admit() agrees, then passes the bytes to a spool or appends them in memory. take() moves the
 * finished bytes out and removes the entry. Both expire stale entries first, and every removal
 * goes through drop(), which keeps the running byte total equal to the announced totals of the
 * entries present.
 */
#include "shell/byte_uploads.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <new>
#include <optional>

#include "util/worker_pool.h"

namespace halvik::shell {

namespace {

// The two views point into the path given to parse_address, so they last only as long as that
// text; receive() copies the id when it stores it.
struct ChunkAddress {
    std::string_view secret;
    std::string_view id;
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
};

// The whole text must be digits: "12" gives 12, while "", "-1", "12a" and a number beyond 64 bits
// give nothing.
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
        // The first three parts must end at a slash and the fourth must not, so "/s/ab/0" fails at
        // the third part and "/s/ab/0/10/" at the fourth.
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
    // The loop reads both texts with one index, so their lengths must match first.
    if (given.size() != secret.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

}  // namespace

ByteUploads::ByteUploads(std::string secret, SpoolDirectory spool_directory, UploadLimits limits)
    : secret_(std::move(secret)), spool_directory_(std::move(spool_directory)), limits_(limits) {}

Status ByteUploads::receive(std::string_view path, std::string_view origin, Chunk chunk,
                            std::function<void()> ready_for_more, Clock::time_point now) {
    // Runs before the lookup and admit(), so stale uploads neither accept another chunk nor take
    // up room.
    expire(now);
    const auto address = parse_address(path);
    if (!address || !same_secret(address->secret, secret_)) return fail("no such upload address");
    if (chunk.empty() || chunk.size() > kMaxChunk)
        return fail("an upload chunk holds 1 to " + std::to_string(kMaxChunk) + " bytes");
    // Testing the offset first keeps the subtraction from wrapping, and nothing is added that
    // could overflow. With total 10 and offset 8, a chunk of 3 exceeds the 2 bytes left and is
    // refused.
    if (address->offset > address->total || chunk.size() > address->total - address->offset)
        return fail("the chunk runs past the end of its upload");

    auto upload = uploads_.find(address->id);
    if (upload == uploads_.end()) {
        if (address->offset != 0) return fail("upload " + std::string(address->id) + " is unknown");
        if (Status admitted = admit(origin, address->total); !admitted) return admitted;
        upload = uploads_
                     .emplace(std::string(address->id),
                              Upload{std::string(origin), address->total, 0, new_store(), now})
                     .first;
        // The announced total is counted at once, not the bytes as they arrive, so later chunks
        // need no new check against the limits.
        held_ += address->total;
    } else if (upload->second.origin != origin || upload->second.total != address->total ||
               upload->second.received != address->offset) {
        // A repeated, skipped or reordered chunk ends the whole upload; the sender has to begin
        // again at offset 0.
        drop(upload);
        return fail("the chunk does not continue upload " + std::string(address->id));
    }
    Upload& found = upload->second;
    found.received += chunk.size();
    found.last_seen = now;
    if (found.bytes.spool) {
        // The spool takes over the callback here, and the early return keeps the in-memory path
        // from calling it a second time.
        found.bytes.spool->append(std::move(chunk), std::move(ready_for_more));
        return {};
    }
    try {
        Bytes& bytes = found.bytes.bytes;
        // Chunks are never empty, so this holds only for the first one; reserving the total then
        // spares later chunks a reallocation and copy.
        if (bytes.empty()) bytes.reserve(found.total);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    } catch (const std::bad_alloc&) {
        // This destroys the entry that `found` and `bytes` refer to, so neither may be used
        // afterwards.
        drop(upload);
        return fail("out of memory for the upload");
    }
    if (ready_for_more) ready_for_more();
    return {};
}

// Room for one more upload of `total` bytes from `origin`: within what that origin may have
// waiting, and within what all may.
Status ByteUploads::admit(std::string_view origin, std::uint64_t total) const {
    if (uploads_.size() >= limits_.uploads || waiting_from(origin) >= limits_.uploads_per_origin)
        return fail("too many uploads are waiting for their calls already");
    const std::uint64_t own = held_from(origin);
    // Clamping with min keeps the room left at zero or above. With a limit of 4 GiB and 3 GiB
    // held, a total of 1.5 GiB exceeds the remaining 1 GiB and is refused.
    if (total > limits_.bytes - std::min(held_, limits_.bytes) ||
        total > limits_.bytes_per_origin - std::min(own, limits_.bytes_per_origin))
        return fail("too many bytes are waiting for their calls already");
    return {};
}

// Without a directory or an opened spool, the result has no spool, which is what sends receive()
// down its in-memory path.
ByteSource ByteUploads::new_store() {
    // A spool for every upload, small ones included: one path, and no upload held in memory.
    if (!spool_directory_) return {};
    const auto directory = spool_directory_();
    if (!directory) return {};
    if (!spool_writers_) spool_writers_ = ByteSpool::make_writers(kSpoolThreads);
    auto spool = ByteSpool::open(*directory, spool_writers_);
    if (!spool) return {};
    return ByteSource{{}, std::move(spool).value()};
}

Result<ByteSource> ByteUploads::take(std::string_view id, std::string_view origin,
                                     Clock::time_point now) {
    expire(now);
    auto upload = uploads_.find(id);
    if (upload == uploads_.end())
        return fail("the bytes of upload " + std::string(id) + " never arrived or expired");
    Upload& found = upload->second;
    // Must be worked out, and the bytes moved out, before drop() destroys the entry.
    const bool usable = found.origin == origin && found.received == found.total;
    ByteSource bytes = std::move(found.bytes);
    drop(upload);
    if (!usable) return fail("upload " + std::string(id) + " is incomplete or not this frame's");
    return bytes;
}

void ByteUploads::expire(Clock::time_point now) {
    for (auto upload = uploads_.begin(); upload != uploads_.end();) {
        // Taken before drop(), since erasing invalidates the iterator to the erased entry but not
        // the one after it.
        auto next = std::next(upload);
        // Equality counts as expired, so a caller that wakes exactly at next_expiry() finds that
        // upload gone.
        if (now - upload->second.last_seen >= kExpiry) drop(upload);
        upload = next;
    }
}

std::optional<ByteUploads::Clock::time_point> ByteUploads::next_expiry() const {
    std::optional<Clock::time_point> next;
    for (const auto& [id, upload] : uploads_) {
        const auto at = upload.last_seen + kExpiry;
        if (!next || at < *next) next = at;
    }
    return next;
}

std::size_t ByteUploads::waiting_from(std::string_view origin) const {
    return static_cast<std::size_t>(
        std::count_if(uploads_.begin(), uploads_.end(),
                      [&](const auto& entry) { return entry.second.origin == origin; }));
}

std::uint64_t ByteUploads::held_from(std::string_view origin) const {
    std::uint64_t held = 0;
    for (const auto& [id, upload] : uploads_) {
        if (upload.origin == origin) held += upload.total;
    }
    return held;
}

std::size_t ByteUploads::spool_threads() const {
    return spool_writers_ ? spool_writers_->thread_count() : 0;
}

// Subtracts the same total that receive() added, and must read it before the erase.
void ByteUploads::drop(Uploads::iterator upload) {
    held_ -= upload->second.total;
    uploads_.erase(upload);
}

std::string bridge_base(std::string_view scheme, const ByteUploads& uploads) {
    return std::string(scheme) + "://bridge/" + uploads.secret() + "/";
}

namespace {

// "/SECRET/NAME"
bool is_named_address(std::string_view path, std::string_view name, const ByteUploads& uploads) {
    // The 2 stands for the two slashes and keeps the index below from wrapping. For "/ab/call" and
    // "call", the second slash is at 8 - 4 - 1 = 3 and the secret is 8 - 2 - 4 = 2 characters
    // long.
    if (path.size() < 2 + name.size() || !path.starts_with('/') || !path.ends_with(name) ||
        path[path.size() - name.size() - 1] != '/')
        return false;
    return same_secret(path.substr(1, path.size() - 2 - name.size()), uploads.secret());
}

}  // namespace

bool is_bridge_address(std::string_view path, const ByteUploads& uploads) {
    const std::string& secret = uploads.secret();
    // Only the prefix is checked: with the secret "ab", the slash must be at index 3, and whatever
    // follows it is accepted.
    if (path.size() < secret.size() + 2 || !path.starts_with('/') || path[secret.size() + 1] != '/')
        return false;
    return same_secret(path.substr(1, secret.size()), secret);
}

bool is_call_address(std::string_view path, const ByteUploads& uploads) {
    return is_named_address(path, "call", uploads);
}

bool is_ask_address(std::string_view path, const ByteUploads& uploads) {
    return is_named_address(path, "ask", uploads);
}

std::string random_upload_secret() {
    std::array<unsigned char, 16> random{};
    std::size_t filled = 0;
    while (filled < random.size()) {
        const auto got = ::getrandom(random.data() + filled, random.size() - filled, 0);
        // getrandom may deliver fewer bytes than asked, or -1 when interrupted; the loop then asks
        // again for the rest.
        if (got > 0) filled += static_cast<std::size_t>(got);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string secret;
    for (const unsigned char byte : random) {
        // High half first, so 0xa7 becomes "a7". The 32 characters contain no slash, so the secret
        // stays one segment when parse_address splits the path.
        secret += kDigits[byte >> 4];
        secret += kDigits[byte & 0xf];
    }
    return secret;
}

}  // namespace halvik::shell
