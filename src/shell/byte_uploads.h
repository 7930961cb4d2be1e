// Large byte arrays of page calls, carried beside the call's JSON text. The bridge's isolated
// world posts each one in chunks to the upload scheme before it sends the call; the call then
// names the uploads it carries, and the bytes reach the command without ever becoming text (a
// quarter more bytes as base64, several copies as JSON). Chunks keep what the web engine holds
// in flight at a time small.
//
// Where the application names a spool directory, each upload goes into an unnamed file there
// while its chunks arrive, written off the loop: the process then holds no upload in memory,
// and a command that keeps the bytes in that directory (a download) names the file instead of
// writing it after the call. Elsewhere, or where that directory has no unnamed files, uploads
// are held in memory.
//
// Only the relay knows the secret in the upload address, and an upload is handed only to a call
// from the origin that posted it. Uploads nobody claims expire. Used on the loop thread only,
// where posts arrive and calls are taken apart.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/byte_source.h"
#include "util/result.h"

namespace halvik::shell {

using Bytes = std::vector<std::uint8_t>;

class ByteUploads {
  public:
    using Clock = std::chrono::steady_clock;

    // The most a chunk may carry; the relay sends kChunkSize.
    static constexpr std::size_t kChunkSize = std::size_t{4} << 20;
    static constexpr std::size_t kMaxChunk = std::size_t{16} << 20;
    // The most all unclaimed uploads together may hold.
    static constexpr std::uint64_t kMaxHeld = std::uint64_t{2} << 30;
    // How long an upload waits for its next chunk or its call.
    static constexpr std::chrono::seconds kExpiry{60};

    using SpoolDirectory = std::function<std::optional<std::string>()>;

    // `secret`: the part of every upload address that only the relay knows. `spool_directory`:
    // where uploads are spooled (asked at each upload's first chunk); none: in memory.
    explicit ByteUploads(std::string secret, SpoolDirectory spool_directory = {})
        : secret_(std::move(secret)), spool_directory_(std::move(spool_directory)) {}

    const std::string& secret() const { return secret_; }

    // Takes one chunk posted to `path`, "/SECRET/ID/OFFSET/TOTAL": bytes OFFSET.. of upload ID of
    // TOTAL bytes, sent in order by a frame of origin `origin`. When it is taken,
    // `ready_for_more` is called once, maybe later and on another thread: when the sender may
    // post the next chunk without the bytes piling up here.
    Status receive(std::string_view path, std::string_view origin, Chunk chunk,
                   std::function<void()> ready_for_more, Clock::time_point now = Clock::now());

    // The complete bytes of upload `id`, for a call of a frame of origin `origin`; the upload is
    // gone afterwards, whatever the outcome. Spooled bytes may still be on their way to disk:
    // the spool's finish() tells.
    Result<ByteSource> take(std::string_view id, std::string_view origin,
                            Clock::time_point now = Clock::now());

    // Bytes held for unclaimed uploads.
    std::uint64_t held() const { return held_; }

  private:
    struct Upload {
        std::string origin;
        std::uint64_t total = 0;
        std::uint64_t received = 0;
        ByteSource bytes;
        Clock::time_point last_seen;
    };

    ByteSource new_store() const;

    void drop_expired(Clock::time_point now);
    void drop(std::map<std::string, Upload, std::less<>>::iterator upload);

    std::string secret_;
    SpoolDirectory spool_directory_;
    std::map<std::string, Upload, std::less<>> uploads_;
    std::uint64_t held_ = 0;
};

// The address prefix the relay posts calls ("…call") and chunks to: "SCHEME://bridge/SECRET/".
std::string bridge_base(std::string_view scheme, const ByteUploads& uploads);

// Whether `path` is "/SECRET/call", where the relay posts calls.
bool is_call_address(std::string_view path, const ByteUploads& uploads);

// A fresh secret: 128 random bits as hex.
std::string random_upload_secret();

}  // namespace halvik::shell
