/*
 * Starts another program, collects what it prints, and waits for it to end; has_program looks
 * through PATH without starting anything. In run_program the child writes both its output streams
 * into one pipe, which the parent reads to the end before it asks for the exit status.
 */
#include "pack/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "util/files/file_descriptor.h"

extern char** environ;

namespace halvik::pack {

namespace {

constexpr std::size_t kKeptOutput = std::size_t{64} * 1024;

// posix_spawn's file actions, destroyed with the object.
class SpawnActions {
  public:
    // The object owns what init sets up and frees it once, on every way out of run_program; a copy
    // would free it twice.
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
};

}  // namespace

Result<ProgramRun> run_program(const std::vector<std::string>& argv) {
    std::vector<std::string> copies = argv;
    std::vector<char*> args;
    args.reserve(copies.size() + 1);
    // The pointers lead into `copies`, which must stay unchanged until the program has been
    // started. `argv` needs at least one entry, the program.
    for (auto& arg : copies) args.push_back(arg.data());
    args.push_back(nullptr);

    int ends[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the duplicates made below
    // do not inherit the flag and stay open.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return fail("cannot run " + argv[0] + ": " + std::strerror(errno));
    FileDescriptor read_end(ends[0]);
    FileDescriptor write_end(ends[1]);
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDERR_FILENO);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ);
    // Must happen before reading: while the parent holds a write end, read would never report the
    // end.
    write_end.close();
    if (error != 0) return fail("cannot run " + argv[0] + ": " + std::strerror(error));

    ProgramRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Reading goes on after the limit so the child cannot block on a full pipe. With 65000
        // bytes kept and 4096 read, 536 are added; later ones are dropped.
        const std::size_t room = kKeptOutput - std::min(kKeptOutput, run.output.size());
        run.output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail("cannot wait for " + argv[0] + ": " + std::strerror(errno));
    }
    // A program killed by a signal has no exit status and counts as failed.
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

bool has_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry, which a shell takes as the current folder, is skipped.
        if (folder.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

}  // namespace halvik::pack
