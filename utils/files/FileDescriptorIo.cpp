/*
 * Carries bytes between file descriptors, going on after partial transfers and signals. copyAll
 * tries sendfile first and falls back to read with writeAll where the kernel refuses that pair.
 */
#include "utils/files/FileDescriptorIo.h"

#include <sys/sendfile.h>
#include <unistd.h>

bool FileDescriptorIo::writeAll(int fd, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size_t(size - done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (put == 0) {
            // write sets no errno when it returns 0, so one is given here for the caller to read.
            errno = EIO;
            return false;
        }
        done += put;
    }
    return true;
}

bool FileDescriptorIo::copyAll(int from, int to, qint64 expected)
{
    qint64 total = 0;
    for (;;) {
        // Without an offset pointer sendfile moves the file offset of from itself, so the fallback
        // below goes on where this loop stopped.
        const ssize_t sent = ::sendfile(to, from, nullptr, 1 << 30);
        if (sent > 0) {
            total += sent;
            if (expected >= 0 && total >= expected)
                return true;
            continue;
        }
        if (sent == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        break; // files the kernel cannot send between: read and write
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(to, buffer, got))
            return false;
    }
}
