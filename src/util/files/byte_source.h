// Bytes a page sent with a call: in memory, or in a spool they were written to while they
// arrived beside the call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "util/files/byte_spool.h"

namespace halvik {

struct ByteSource {
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<ByteSpool> spool;  // when set, the bytes are there instead

    bool empty() const { return !spool && bytes.empty(); }
    // The bytes in memory, read back from the spool if they are there.
    Result<std::vector<std::uint8_t>> take_bytes();
};

}  // namespace halvik
