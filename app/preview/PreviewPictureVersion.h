#pragma once

#include <QString>

// The version of a picture file that the preview's page names in the
// picture's address, as a query the preview's network access leaves aside:
// a picture changed on disk is a new address, which the engine reads anew
// (itself, or through the scaled copy) instead of showing what it keeps of
// the old one. The version follows the file's bytes (its size and a digest
// of them), not its times: a file system of coarse times or a tool that puts
// the time back leaves a rewritten picture with the time it had. A file's
// digest is kept while its size, times and inode stay as they were read,
// once its last change is older than any time stamp's grain, so that an
// unchanged picture is not read again at each page. Thread-safe.
class PreviewPictureVersion
{
public:
    // The query naming the version of the file at path ("?version=…"),
    // empty for what is not a file that can be read.
    static QString query(const QString &path);
    // The HTML with the version queries this class adds taken out of its
    // file addresses again: the addresses as the page had them before (the
    // HTML the engine gives of the page, copied from the preview).
    static QString withoutVersions(const QString &html);
};
