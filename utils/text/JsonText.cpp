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
    static const char hex[] = "0123456789abcdef";
    out->reserve(out->size() + count + 2);
    out->append('"');
    for (int i = 0; i < count; ++i) {
        const uchar c = ascii ? uchar(chars[i].unicode()) : uchar(bytes[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            out->append(char(c));
            continue;
        }
        out->append('\\');
        switch (c) {
        case '"': out->append('"'); break;
        case '\\': out->append('\\'); break;
        case '\b': out->append('b'); break;
        case '\f': out->append('f'); break;
        case '\n': out->append('n'); break;
        case '\r': out->append('r'); break;
        case '\t': out->append('t'); break;
        default:
            out->append("u00");
            out->append(hex[c >> 4]);
            out->append(hex[c & 0xf]);
        }
    }
    out->append('"');
}

} // namespace JsonText
