#include "utils/text/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace JsonText {

void appendString(QByteArray *out, const QString &text)
{
    const QChar *chars = text.constData();
    const int size = text.size();
    bool ascii = true;
    for (int i = 0; i < size; ++i) {
        const ushort c = chars[i].unicode();
        if (c >= 0x80) {
            ascii = false;
            // What Qt's writer makes of a lone surrogate is left to it.
            if (QChar::isSurrogate(c)) {
                const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
                out->append(array.constData() + 1, array.size() - 2);
                return;
            }
        }
    }
    const QByteArray utf8 = ascii ? QByteArray() : text.toUtf8();
    const char *bytes = ascii ? nullptr : utf8.constData();
    const int count = ascii ? size : utf8.size();
    const auto byteAt = [&](int i) { return ascii ? uchar(chars[i].unicode()) : uchar(bytes[i]); };
    // What the escapes add, so that the text is written in place at once.
    int grows = 0;
    for (int i = 0; i < count; ++i) {
        const uchar c = byteAt(i);
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
            grows += 1;
        else if (c < 0x20)
            grows += 5;
    }
    static const char hex[] = "0123456789abcdef";
    const int start = out->size();
    out->resize(start + count + grows + 2);
    char *w = out->data() + start;
    *w++ = '"';
    for (int i = 0; i < count; ++i) {
        const uchar c = byteAt(i);
        if (c >= 0x20 && c != '"' && c != '\\') {
            *w++ = char(c);
            continue;
        }
        *w++ = '\\';
        switch (c) {
        case '"': *w++ = '"'; break;
        case '\\': *w++ = '\\'; break;
        case '\b': *w++ = 'b'; break;
        case '\f': *w++ = 'f'; break;
        case '\n': *w++ = 'n'; break;
        case '\r': *w++ = 'r'; break;
        case '\t': *w++ = 't'; break;
        default:
            *w++ = 'u';
            *w++ = '0';
            *w++ = '0';
            *w++ = hex[c >> 4];
            *w++ = hex[c & 0xf];
        }
    }
    *w++ = '"';
}

} // namespace JsonText
