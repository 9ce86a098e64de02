#pragma once

#include <QtGlobal>

#include <cerrno>

// The loops around the system's read, write and sendfile calls that whole-file
// writers and copies share. On failure errno tells why.
namespace FileDescriptorIo {

// Repeats a system call that a signal interrupted.
template<typename Call>
auto retryOnInterrupt(Call call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// Every byte, or false (a write that takes nothing counts as EIO).
bool writeAll(int fd, const char *data, qint64 size);

// Everything that remains to be read from `from`, written to `to`: by the
// kernel where it can send between the two, else read and written in blocks.
// expected: the size the source had when opened, or -1 when unknown; once
// that much is sent the copy ends without asking for more.
bool copyAll(int from, int to, qint64 expected);

} // namespace FileDescriptorIo
