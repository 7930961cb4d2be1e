// Bytes that arrive in order, a chunk at a time, and go into an unnamed file, written by a small
// set of threads that every spool shares, so whoever receives them never waits for the disk and
// holds no more than the chunks in hand, however many spools are open. Once complete the file is
// given a name where the bytes are to be kept; when the spool goes unnamed, nothing is left on
// disk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "util/files/download_target.h"
#include "util/result.h"

namespace halvik {

class WorkerPool;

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

    // The threads that write the chunks of many spools: a few, shared, each writing one chunk at
    // a time in turn, so one large upload cannot hold up the others.
    static std::shared_ptr<WorkerPool> make_writers(std::size_t threads);

    // A spool whose file is in `dir`, written by `writers`; fails where the file system has no
    // unnamed files.
    static Result<std::unique_ptr<ByteSpool>> open(const std::string& dir,
                                                   std::shared_ptr<WorkerPool> writers);

    // Drops the chunks not written yet (their senders may go on: they learn of the end from the
    // next chunk's refusal) and lets the file go unless it was kept: at once, or when the chunk
    // being written is done. Never waits for the disk.
    ~ByteSpool();
    ByteSpool(const ByteSpool&) = delete;
    ByteSpool& operator=(const ByteSpool&) = delete;

    // Queues `chunk` behind the chunks before it. `ready_for_more` is called once, on a writer
    // thread, as soon as every chunk before this one is written (at once when there is none), so
    // a sender that waits for it has at most two chunks on their way.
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
    struct State;

    ByteSpool(PendingFile file, std::shared_ptr<WorkerPool> writers);
    // Gives `state` a turn on a writer thread for its next chunk.
    static void schedule(const std::shared_ptr<State>& state, WorkerPool& writers);
    static void write_next(const std::shared_ptr<State>& state, WorkerPool& writers);

    std::shared_ptr<WorkerPool> writers_;  // outlives every spool's turn
    std::shared_ptr<State> state_;         // shared with the turn on its way, if any
};

}  // namespace halvik
