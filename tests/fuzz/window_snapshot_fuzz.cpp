// The window-state file, as read back at start-up: any bytes decode to a table or to nothing, a
// decoded table is written back in canonical form that decodes to the same bytes again, and the
// restore arithmetic takes whatever numbers the file held.
#include <string>

#include "fuzz_check.h"
#include "services/window_state/window_snapshot.h"

namespace {

// Monitors a saved window may be checked against: an ordinary one, one far from the origin
// whose edges wrap in 32 bits, and fractional and huge scale factors.
constexpr halvik::MonitorArea kMonitors[] = {
    {0, 0, 1920, 1080, 1.0},
    {2147483000, -2147483000, 4294967295u, 4294967295u, 2.0},
    {-1280, 0, 1280, 1024, 1.25},
    {0, 0, 800, 600, 1e300},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto table = halvik::decode_snapshots(halvik::fuzz::as_text(data, size));
    if (!table) return 0;

    // Later duplicates and trailing bytes drop out, nothing is added.
    const std::string encoded = halvik::encode_snapshots(*table);
    FUZZ_CHECK(encoded.size() <= size);
    const auto decoded_again = halvik::decode_snapshots(encoded);
    FUZZ_CHECK(decoded_again.has_value());
    FUZZ_CHECK(decoded_again->size() == table->size());
    // Compared as bytes: a NaN size is not equal to itself as a double, yet must survive.
    FUZZ_CHECK(halvik::encode_snapshots(*decoded_again) == encoded);

    for (const auto& [label, snapshot] : *table) {
        (void)snapshot.is_default();
        (void)halvik::saturating_u32(snapshot.width);
        for (const auto& monitor : kMonitors) {
            (void)halvik::has_corner_on(monitor, snapshot.x, snapshot.y, snapshot.width,
                                        snapshot.height);
            (void)halvik::has_corner_on(monitor, snapshot.prior_x, snapshot.prior_y,
                                        snapshot.height, snapshot.width);
        }
    }
    return 0;
}
