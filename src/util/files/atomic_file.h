// Replacing a small file so that readers only ever see the old or the new contents.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace halvik {

// Writes `bytes` to a new file beside `path`, flushes it to disk and renames it over `path`.
// A crash, a kill or a full disk at any moment leaves the previous file whole, and temporaries
// that a killed process left beside `path` are removed by the next write. The file gets mode
// 0666 reduced by the umask. Failure texts are the system's: "No space left on device (os error
// 28)".
Status write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace halvik
