#include "util/large_allocations.h"

#include <malloc.h>

namespace halvik {

void return_large_allocations() {
    // A fixed threshold also stops glibc from raising it after each large free (its default),
    // which is what lets large blocks settle in the arenas.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

}  // namespace halvik
