#pragma once

#include <QHash>
#include <QString>

// Media type of a file from its name's suffix, from the compiled-in table
// ":/MimeTypes.json" (suffix with its dot, lower case -> media type).
class MimeTypes
{
public:
    static const QString RESOURCE_PATH;
    static const QString DEFAULT_MIME_TYPE;

    // "application/octet-stream" when the suffix is not in the table.
    static QString getMimeType(const QString &path);
    // Loads the table; a table that could not be read stays empty and is
    // loaded again on the next lookup.
    static void initMimeTypes();

private:
    static void initMimeTypesLocked();
    static QHash<QString, QString> MIME_TYPES;
};
