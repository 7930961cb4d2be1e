// A file compiled into the binary (see cmake/embed_files.cmake).
#pragma once

#include <span>
#include <string_view>

namespace halvik {

struct EmbeddedFile {
    std::string_view path;      // "/dir/name.ext", relative to the packaged-asset root
    std::string_view contents;  // raw bytes
};

}  // namespace halvik
