#pragma once

// The bytes the process holds in live heap blocks (what the allocator keeps
// back for reuse, or in the checked build's quarantine, is not counted), for
// tests that show memory stays bounded. The checked build's allocator counts
// its own; glibc's is asked otherwise.

#include <QtGlobal>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
inline qint64 heapInUse()
{
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
}
#else
#include <malloc.h>
inline qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}
#endif
