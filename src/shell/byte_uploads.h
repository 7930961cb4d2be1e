// Large byte arrays of page calls, carried beside the call's JSON text. The bridge's isolated
// world posts each one in chunks to the upload scheme before it sends the call; the call then
// names the uploads it carries, and the bytes reach the command without ever becoming text (a
// quarter more bytes as base64, several copies as JSON). Chunks keep what the web engine holds
// in flight at a time small.
//
// Where the application names a spool directory, each upload goes into an unnamed file there
// while its chunks arrive, written off the loop by a few threads all uploads share: the process
// then holds no upload in memory, and a command that keeps the bytes in that directory (a
// download) names the file instead of writing it after the call. Elsewhere, or where that
// directory has no unnamed files, uploads are held in memory.
//
// Only the relay knows the secret in the upload address, only frames the bridge serves may post
// (the channel decides that before it reads a chunk), and an upload is handed only to a call
// from the origin that posted it. What waits for its call is bounded per origin and in all, in
// uploads (each an open file) and in bytes, so no page can take another's room or the
// application's files, threads and disk. Uploads nobody claims expire, and their files go with
// them. Used on the loop thread only, where posts arrive and calls are taken apart.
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

#include "util/files/byte_source.h"
#include "util/result.h"

namespace halvik {
class WorkerPool;
}

namespace halvik::shell {

using Bytes = std::vector<std::uint8_t>;

// How much may wait for its calls at once. Every upload in a spool holds one open file.
struct UploadLimits {
    std::size_t uploads_per_origin = 32;
    std::size_t uploads = 64;
    std::uint64_t bytes_per_origin = std::uint64_t{2} << 30;
    std::uint64_t bytes = std::uint64_t{4} << 30;
};

class ByteUploads {
  public:
    using Clock = std::chrono::steady_clock;

    // The most a chunk may carry; the relay sends kChunkSize.
    static constexpr std::size_t kChunkSize = std::size_t{4} << 20;
    static constexpr std::size_t kMaxChunk = std::size_t{16} << 20;
    // How long an upload waits for its next chunk or its call.
    static constexpr std::chrono::seconds kExpiry{60};
    // The threads that write every spool's chunks.
    static constexpr std::size_t kSpoolThreads = 2;

    using SpoolDirectory = std::function<std::optional<std::string>()>;

    // `secret`: the part of every upload address that only the relay knows. `spool_directory`:
    // where uploads are spooled (asked at each upload's first chunk); none: in memory.
    explicit ByteUploads(std::string secret, SpoolDirectory spool_directory = {},
                         UploadLimits limits = {});
    ByteUploads(const ByteUploads&) = delete;
    ByteUploads& operator=(const ByteUploads&) = delete;

    const std::string& secret() const { return secret_; }

    // Takes one chunk posted to `path`, "/SECRET/ID/OFFSET/TOTAL": bytes OFFSET.. of upload ID of
    // TOTAL bytes, sent in order by a frame of origin `origin`. When it is taken,
    // `ready_for_more` is called once, maybe later and on another thread: when the sender may
    // post the next chunk without the bytes piling up here. A first chunk beyond the limits is
    // refused before anything is stored.
    Status receive(std::string_view path, std::string_view origin, Chunk chunk,
                   std::function<void()> ready_for_more, Clock::time_point now = Clock::now());

    // The complete bytes of upload `id`, for a call of a frame of origin `origin`; the upload is
    // gone afterwards, whatever the outcome. Spooled bytes may still be on their way to disk:
    // the spool's finish() tells.
    Result<ByteSource> take(std::string_view id, std::string_view origin,
                            Clock::time_point now = Clock::now());

    // Drops the uploads that have waited longer than kExpiry, and their files.
    void expire(Clock::time_point now = Clock::now());
    // When the next upload expires unless it hears more; nothing while none waits.
    std::optional<Clock::time_point> next_expiry() const;

    // Uploads waiting for their calls, and the bytes they announced: in all, or of one origin.
    std::size_t waiting() const { return uploads_.size(); }
    std::uint64_t held() const { return held_; }
    std::size_t waiting_from(std::string_view origin) const;
    std::uint64_t held_from(std::string_view origin) const;
    // Threads writing spools now.
    std::size_t spool_threads() const;

  private:
    struct Upload {
        std::string origin;
        std::uint64_t total = 0;
        std::uint64_t received = 0;
        ByteSource bytes;
        Clock::time_point last_seen;
    };
    using Uploads = std::map<std::string, Upload, std::less<>>;

    Status admit(std::string_view origin, std::uint64_t total) const;
    ByteSource new_store();
    void drop(Uploads::iterator upload);

    std::string secret_;
    SpoolDirectory spool_directory_;
    UploadLimits limits_;
    std::shared_ptr<WorkerPool> spool_writers_;  // started with the first spool
    Uploads uploads_;
    std::uint64_t held_ = 0;
};

// The address prefix the relay posts calls ("…call"), questions about them ("…ask") and chunks
// to: "SCHEME://bridge/SECRET/".
std::string bridge_base(std::string_view scheme, const ByteUploads& uploads);

// Whether `path` is under "/SECRET/": an address only the relay knows.
bool is_bridge_address(std::string_view path, const ByteUploads& uploads);

// Whether `path` is "/SECRET/call", where the relay posts calls.
bool is_call_address(std::string_view path, const ByteUploads& uploads);

// Whether `path` is "/SECRET/ask", where the relay asks whether a call would be taken before it
// sends the call's byte arrays or a long text.
bool is_ask_address(std::string_view path, const ByteUploads& uploads);

// A fresh secret: 128 random bits as hex.
std::string random_upload_secret();

}  // namespace halvik::shell
