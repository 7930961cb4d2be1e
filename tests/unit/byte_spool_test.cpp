#include "util/files/byte_spool.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "util/worker_pool.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

Chunk bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

// The chunks land in order in one file that appears only when named: in the spool's own
// directory under the first free name, elsewhere as a copy. Each chunk lets the sender go on once
// the chunks before it are written.
TEST(ByteSpool, ChunksBecomeOneFileNamedWhereItIsKept) {
    const auto writers = ByteSpool::make_writers(1);
    ScratchDir dir;
    ScratchDir elsewhere;
    dir.write("a.bin", "taken");
    for (const bool same_directory : {true, false}) {
        const auto before = names_in(dir.path());
        auto spool = ByteSpool::open(dir.path(), writers);
        ASSERT_TRUE(spool) << spool.error();
        std::vector<std::future<void>> answers;
        const std::string big(3 << 20, 'b');
        for (const std::string_view chunk :
             {std::string_view("aa"), std::string_view(big), std::string_view("c")}) {
            auto answered = std::make_shared<std::promise<void>>();
            answers.push_back(answered->get_future());
            (*spool)->append(bytes_of(chunk), [answered] { answered->set_value(); });
        }
        ASSERT_TRUE((*spool)->finish());
        for (auto& answer : answers)
            EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(names_in(dir.path()), before) << "nothing before named";
        const auto read = (*spool)->read_all();
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->size(), big.size() + 3);

        const fs::path target = same_directory ? dir.path() : elsewhere.path();
        const auto kept = (*spool)->keep_as(target, "a.bin");
        ASSERT_TRUE(kept) << kept.error();
        EXPECT_EQ(*kept, (target / (same_directory ? "a-1.bin" : "a.bin")).string());
        EXPECT_EQ(ScratchDir::read(*kept), "aa" + big + "c");
    }
    EXPECT_EQ(ScratchDir::read(dir / "a.bin"), "taken");

    {
        auto dropped = ByteSpool::open(dir.path(), writers);
        ASSERT_TRUE(dropped) << dropped.error();
        (*dropped)->append(bytes_of("never named"), {});
    }
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.bin", "a-1.bin"}));

    const auto missing = ByteSpool::open(dir / "missing", writers);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// The way a full disk refuses the rest: the first failure is what finish() reports, later
// chunks are dropped but still let the sender go on, and nothing is left.
TEST(ByteSpool, AWriteThatFailsIsReportedAtTheEndAndLeavesNothing) {
    const auto writers = ByteSpool::make_writers(1);
    ScratchDir dir;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    Status finished;
    int answered = 0;
    {
        auto spool = ByteSpool::open(dir.path(), writers);
        ASSERT_TRUE(spool) << spool.error();
        for (int i = 0; i < 3; ++i)
            (*spool)->append(Chunk(1 << 20, 'x'), [&answered] { ++answered; });
        finished = (*spool)->finish();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error(), "File too large (os error 27)");
    EXPECT_EQ(answered, 3);
    EXPECT_TRUE(names_in(dir.path()).empty());
}

// Spools take turns on a few shared threads, a chunk each, so many at once cost no more threads
// and each file still gets its own chunks in order.
TEST(ByteSpool, ManySpoolsShareAFewWriters) {
    const auto writers = ByteSpool::make_writers(2);
    ScratchDir dir;
    std::vector<std::unique_ptr<ByteSpool>> spools;
    for (int i = 0; i < 30; ++i) {
        auto spool = ByteSpool::open(dir.path(), writers);
        ASSERT_TRUE(spool) << spool.error();
        spools.push_back(std::move(spool).value());
    }
    const std::string big(1 << 20, 'b');
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < spools.size(); ++i) {
            spools[i]->append(bytes_of(round == 1 ? big : std::to_string(i) + "-"), {});
        }
    }
    EXPECT_LE(writers->thread_count(), 2U);
    for (std::size_t i = 0; i < spools.size(); ++i) {
        ASSERT_TRUE(spools[i]->finish());
        const auto read = spools[i]->read_all();
        ASSERT_TRUE(read) << read.error();
        const std::string mark = std::to_string(i) + "-";
        EXPECT_EQ(std::string(read->begin(), read->end()), mark + big + mark) << i;
    }
}

// A spool that goes lets its file go at once, without waiting for the writers, which may be busy
// with other spools: the chunks still queued are dropped and their senders let go on.
TEST(ByteSpool, ADroppedSpoolLetsItsFileGoAtOnce) {
    const auto writers = ByteSpool::make_writers(1);
    ScratchDir dir;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(writers->spawn([released] { released.wait(); }));

    const auto open_files = [&] {
        std::size_t count = 0;
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code gone;
            if (fs::read_symlink(fd.path(), gone).string().starts_with(dir.path().string() + "/#"))
                ++count;
        }
        return count;
    };
    int answered = 0;
    {
        auto spool = ByteSpool::open(dir.path(), writers);
        ASSERT_TRUE(spool) << spool.error();
        for (int i = 0; i < 2; ++i)
            (*spool)->append(bytes_of("queued"), [&answered] { ++answered; });
        EXPECT_EQ(open_files(), 1U);
        EXPECT_EQ(answered, 0) << "the only writer is busy";
    }
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(open_files(), 0U);
    release.set_value();
    EXPECT_TRUE(names_in(dir.path()).empty());
}

}  // namespace
}  // namespace halvik
