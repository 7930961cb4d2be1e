/*
 * Moves bytes from whoever receives them to disk through a queue and one writer thread, under a
 * single mutex and condition variable. append() queues a chunk, write_queued() takes chunks out in
 * order, and finish() waits for the queue to run dry. Only then may the file be named or read
 * back, because the writer uses it without holding the lock.
 */
#include "util/byte_spool.h"

#include "util/byte_source.h"

#include <utility>

namespace halvik {

Result<std::unique_ptr<ByteSpool>> ByteSpool::open(const std::string& dir) {
    auto file = open_unnamed_file(dir);
    if (!file) return fail(file.error());
    return std::unique_ptr<ByteSpool>(new ByteSpool(std::move(file).value()));
}

ByteSpool::ByteSpool(PendingFile file) : file_(std::move(file)) {
    writer_ = std::thread([this] { write_queued(); });
}

ByteSpool::~ByteSpool() {
    {
        const std::scoped_lock lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

void ByteSpool::append(Chunk chunk, std::function<void()> ready_for_more) {
    {
        const std::scoped_lock lock(mutex_);
        queue_.push_back(Queued{std::move(chunk), std::move(ready_for_more)});
    }
    changed_.notify_all();
}

void ByteSpool::write_queued() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        // Reached with an empty queue only when closing, so chunks queued before destruction are
        // still handled.
        if (queue_.empty()) return;
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, so finish() can't see an empty queue while this
        // chunk is still unwritten.
        writing_ = true;
        // A Status tests true while nothing has failed. After a failure chunks are dropped, but
        // their callbacks still run.
        const bool failed = !failure_;
        // The callback may call append(), which takes this mutex, and a slow write must not block
        // senders.
        lock.unlock();
        // Everything before this chunk is on disk: the sender may send the next one while this
        // one is written.
        if (next.ready_for_more) next.ready_for_more();
        Status written =
            failed ? Status() : file_.write_all(std::span<const std::uint8_t>(next.chunk));
        next.chunk = Chunk();
        lock.lock();
        if (!written && failure_) failure_ = std::move(written);
        writing_ = false;
        changed_.notify_all();
    }
}

Status ByteSpool::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !writing_; });
    return failure_;
}

Result<std::string> ByteSpool::keep_as(const std::string& dir, const std::string& name) {
    // A file in its own directory just gets a name; elsewhere the bytes are copied into a second
    // pending file first.
    if (dir == file_.directory()) return file_.commit_as(name);
    auto copy = open_pending_file(dir, name);
    if (!copy) return fail(copy.error());
    if (Status copied = file_.copy_into(*copy); !copied) return fail(copied.error());
    return copy->commit();
}

Result<ByteSpool::Bytes> ByteSpool::read_all() const {
    return file_.read_all();
}

Result<std::vector<std::uint8_t>> ByteSource::take_bytes() {
    if (!spool) return std::move(bytes);
    // Taking ownership here ends the spool, its thread and its file on return, on failure too.
    const std::unique_ptr<ByteSpool> taken = std::move(spool);
    if (Status written = taken->finish(); !written) return fail(written.error());
    return taken->read_all();
}

}  // namespace halvik
