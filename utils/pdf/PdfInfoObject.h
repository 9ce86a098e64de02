#pragma once

#include "utils/pdf/PdfRawObject.h"

// The document information dictionary. Values are the bytes between the
// parentheses of a literal string; an entry the dictionary lacks is never
// added, and a value written as a hexadecimal string is not found.
class PdfInfoObject : public PdfRawObject
{
public:
    QByteArray creator() const;
    void setCreator(const QByteArray &value);
    QByteArray producer() const;
    void setProducer(const QByteArray &value);
    QByteArray creationDate() const;
    void setCreationDate(const QByteArray &value);

private:
    struct Range
    {
        int start = -1;
        int length = 0;
    };
    // The value of "/Name (" or "/Name(" up to its closing parenthesis;
    // escapedParens skips a ")" escaped by a backslash.
    Range stringValue(const char *name, bool escapedParens) const;
    QByteArray valueOf(const char *name, bool escapedParens) const;
    void setValueOf(const char *name, bool escapedParens, const QByteArray &value);
};
