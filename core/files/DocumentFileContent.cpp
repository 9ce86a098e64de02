#include "core/files/DocumentFileContent.h"

#include "core/files/FileUtils.h"

DocumentFileContent DocumentFileContent::read(const QString &path)
{
    DocumentFileContent content;
    QByteArray bytes;
    content.state = DiskFileState::read(path, &bytes);
    // A new document follows the program's own form.
    content.byteOrderMark = !content.state.exists() || FileUtils::startsWithUtf8ByteOrderMark(bytes);
    content.crlf = FileUtils::usesCrlfLineEndings(bytes);
    bool utf8 = true;
    content.text = FileUtils::decodeUtf8FileText(bytes, &utf8);
    content.utf8 = !content.state.exists() || utf8;
    return content;
}
