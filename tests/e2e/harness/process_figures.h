// What /proc tells of a running process from outside: its open files, its threads, its memory,
// and the unnamed files (O_TMPFILE) it holds open in a directory, which neither ls nor du shows.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace halvik::e2e {

struct ProcessFigures {
    std::size_t open_files = 0;
    std::size_t threads = 0;
    std::uint64_t resident = 0;       // VmRSS, bytes
    std::uint64_t peak_resident = 0;  // VmHWM, bytes
    std::size_t unnamed_files = 0;    // open unnamed files in the directory asked about
    std::uint64_t unnamed_bytes = 0;  // the disk space they take

    // Each figure the larger of the two.
    void keep_largest(const ProcessFigures& other);
    // "open files 24, threads 31, resident 140 MiB, peak 152 MiB, unnamed 0 (0 MiB)"
    std::string describe() const;
};

// The figures of process `pid` now, unnamed files counted in `dir`; all zero once it has gone.
ProcessFigures process_figures(pid_t pid, const std::filesystem::path& dir);

}  // namespace halvik::e2e
