// Bytes that arrive in order, a chunk at a time, and go into an unnamed file on a thread of the
// spool's own, so whoever receives them never waits for the disk and holds no more than the
// chunk in hand. Once complete the file is given a name where the bytes are to be kept; when the
// spool goes unnamed, nothing is left on disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "util/download_target.h"
#include "util/result.h"

namespace halvik {

// Storage that is written over as soon as it is sized: growing it leaves the new bytes as they
// are instead of zeroing them first, which for chunks of megabytes is time spent for nothing.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>& /*other*/) noexcept {}
    template <class U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

// One chunk of bytes as it was read.
using Chunk = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

class ByteSpool {
  public:
    using Bytes = std::vector<std::uint8_t>;

    // A spool whose file is in `dir`; fails where the file system has no unnamed files.
    static Result<std::unique_ptr<ByteSpool>> open(const std::string& dir);

    // Waits for the chunks still queued, then lets the file go unless it was kept.
    ~ByteSpool();
    ByteSpool(const ByteSpool&) = delete;
    ByteSpool& operator=(const ByteSpool&) = delete;

    // Queues `chunk` behind the chunks before it. `ready_for_more` is called once, on the
    // spool's thread, as soon as every chunk before this one is written (at once when there is
    // none), so a sender that waits for it has at most two chunks on their way.
    void append(Chunk chunk, std::function<void()> ready_for_more);

    // Waits until every queued chunk is written; the first failure, after which later chunks
    // were dropped.
    Status finish();

    // After finish(): names the file `name` in `dir` as PendingFile::commit names it (copied
    // there when `dir` is not the spool's own directory); the path it was given.
    Result<std::string> keep_as(const std::string& dir, const std::string& name);

    // After finish(): every byte, read back.
    Result<Bytes> read_all() const;

  private:
    struct Queued {
        Chunk chunk;
        std::function<void()> ready_for_more;
    };

    explicit ByteSpool(PendingFile file);
    void write_queued();

    PendingFile file_;  // touched by the writer only until finish() has returned
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    bool writing_ = false;
    bool closing_ = false;
    Status failure_;
    std::thread writer_;
};

}  // namespace halvik
