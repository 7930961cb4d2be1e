#include "util/files/byte_spool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "util/files/byte_source.h"
#include "util/worker_pool.h"

namespace halvik {

// What a spool shares with its turn on a writer thread. At most one turn is on its way at a
// time (`scheduled`), so the file is written by one thread at a time, in order.
struct ByteSpool::State {
    explicit State(PendingFile pending) : file(std::move(pending)) {}

    struct Queued {
        Chunk chunk;
        std::function<void()> ready_for_more;
    };

    // Written only by the turn on its way, outside the lock while `writing`; read after
    // finish(). Let go by whichever of the spool and its turn is last to need it.
    std::optional<PendingFile> file;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Queued> queue;
    bool scheduled = false;
    bool writing = false;
    bool closed = false;
    Status failure;
};

std::shared_ptr<WorkerPool> ByteSpool::make_writers(std::size_t threads) {
    return std::make_shared<WorkerPool>(threads);
}

Result<std::unique_ptr<ByteSpool>> ByteSpool::open(const std::string& dir,
                                                   std::shared_ptr<WorkerPool> writers) {
    auto file = open_unnamed_file(dir);
    if (!file) return fail(file.error());
    return std::unique_ptr<ByteSpool>(new ByteSpool(std::move(file).value(), std::move(writers)));
}

ByteSpool::ByteSpool(PendingFile file, std::shared_ptr<WorkerPool> writers)
    : writers_(std::move(writers)), state_(std::make_shared<State>(std::move(file))) {}

ByteSpool::~ByteSpool() {
    std::deque<State::Queued> dropped;
    std::optional<PendingFile> file;
    {
        const std::scoped_lock lock(state_->mutex);
        state_->closed = true;
        dropped.swap(state_->queue);
        if (!state_->writing) file.swap(state_->file);
    }
    file.reset();
    for (auto& queued : dropped) {
        if (queued.ready_for_more) queued.ready_for_more();
    }
}

void ByteSpool::append(Chunk chunk, std::function<void()> ready_for_more) {
    {
        const std::scoped_lock lock(state_->mutex);
        state_->queue.push_back(State::Queued{std::move(chunk), std::move(ready_for_more)});
        if (state_->scheduled) return;
        state_->scheduled = true;
    }
    schedule(state_, *writers_);
}

void ByteSpool::schedule(const std::shared_ptr<State>& state, WorkerPool& writers) {
    Status spawned = writers.spawn([state, &writers] { write_next(state, writers); });
    if (spawned) return;
    // No thread to write with: the spool fails, and its senders go on to learn it.
    std::deque<State::Queued> dropped;
    {
        const std::scoped_lock lock(state->mutex);
        if (state->failure)
            state->failure = fail("no thread to write the upload: " + spawned.error());
        dropped.swap(state->queue);
        state->scheduled = false;
    }
    state->changed.notify_all();
    for (auto& queued : dropped) {
        if (queued.ready_for_more) queued.ready_for_more();
    }
}

// One chunk per turn: spools with chunks waiting take turns on the few writer threads.
void ByteSpool::write_next(const std::shared_ptr<State>& state, WorkerPool& writers) {
    std::unique_lock lock(state->mutex);
    if (state->closed || state->queue.empty()) {
        state->scheduled = false;
        lock.unlock();
        state->changed.notify_all();
        return;
    }
    State::Queued next = std::move(state->queue.front());
    state->queue.pop_front();
    const bool write = static_cast<bool>(state->failure);
    state->writing = true;
    lock.unlock();
    // Everything before this chunk is on disk: the sender may send the next one while this one
    // is written.
    if (next.ready_for_more) next.ready_for_more();
    Status written =
        write ? state->file->write_all(std::span<const std::uint8_t>(next.chunk)) : Status();
    next = State::Queued();
    std::optional<PendingFile> dropped;
    lock.lock();
    state->writing = false;
    if (!written && state->failure) state->failure = std::move(written);
    // The spool went while this chunk was written: the file goes now.
    if (state->closed) dropped.swap(state->file);
    const bool more = !state->closed && !state->queue.empty();
    if (!more) state->scheduled = false;
    lock.unlock();
    dropped.reset();
    state->changed.notify_all();
    if (more) schedule(state, writers);
}

Status ByteSpool::finish() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return !state_->scheduled; });
    return state_->failure;
}

Result<std::string> ByteSpool::keep_as(const std::string& dir, const std::string& name) {
    PendingFile& file = *state_->file;
    if (dir == file.directory()) return file.commit_as(name);
    auto copy = open_pending_file(dir, name);
    if (!copy) return fail(copy.error());
    if (Status copied = file.copy_into(*copy); !copied) return fail(copied.error());
    return copy->commit();
}

Result<ByteSpool::Bytes> ByteSpool::read_all() const {
    return state_->file->read_all();
}

Result<std::vector<std::uint8_t>> ByteSource::take_bytes() {
    if (!spool) return std::move(bytes);
    const std::unique_ptr<ByteSpool> taken = std::move(spool);
    if (Status written = taken->finish(); !written) return fail(written.error());
    return taken->read_all();
}

}  // namespace halvik
