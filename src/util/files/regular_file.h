// Reading a small file that something else may have replaced with anything at all.
#pragma once

#include <cstddef>
#include <string>

#include "util/result.h"

namespace halvik {

// The first `limit` bytes of the regular file at `path` (all of it when shorter). Whatever else
// stands there - a directory, a FIFO, a device, a socket - is refused with "not a regular file"
// before a byte is read, and opening never waits: a FIFO without a writer, a terminal or a
// device cannot stall the caller. Failure texts are the system's otherwise ("Permission denied
// (os error 13)").
Result<std::string> read_regular_file(const std::string& path, std::size_t limit);

}  // namespace halvik
