// The trailer a packed application reads from its own file at start. Any bytes decode or are
// refused; what decodes encodes back to a trailer that finds and decodes to the same documents.
#include <string>

#include "fuzz_check.h"
#include "util/files/packed_app.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = halvik::fuzz::as_text(data, size);
    // As the end of a program file of at least these bytes.
    const auto start = halvik::find_packed_entries(bytes, bytes.size());
    if (start && *start) FUZZ_CHECK(**start <= bytes.size() - halvik::kPackedFooterSize);

    const auto documents = halvik::decode_packed_entries(bytes);
    if (!documents) return 0;
    const std::string trailer = halvik::encode_packed_trailer(*documents);
    const auto found = halvik::find_packed_entries(trailer, trailer.size());
    FUZZ_CHECK(found && *found && **found == 0);
    const auto again = halvik::decode_packed_entries(
        std::string_view(trailer).substr(0, trailer.size() - halvik::kPackedFooterSize));
    FUZZ_CHECK(again && *again == *documents);
    return 0;
}
