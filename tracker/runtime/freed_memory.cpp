#include "freed_memory.h"

// Any C library header defines __GLIBC__; it must come before the test.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kestrin {

void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace kestrin
