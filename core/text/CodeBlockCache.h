#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

// Highlighted code blocks kept from one site export to the next, so that an
// export whose code was all highlighted before never loads the highlighting
// module. An entry is found by a hash of the highlighting's output version,
// the identity of the highlighting libraries, the theme, the language and the
// code; it holds the HTML exactly as the highlighter made it.
//
// The entries live in one file, read once when the cache is made and written
// back (whole, to a temporary file renamed over it) only when entries were
// added. A missing, unreadable, cut or damaged file counts as empty; a file
// that cannot be written is logged and changes nothing else. Any thread may
// look up and add entries.
class CodeBlockCache
{
public:
    // The cache in `filePath`, for highlighting libraries of this identity.
    explicit CodeBlockCache(const QString &filePath, const QByteArray &libraryIdentity = installedLibraryIdentity());

    // The file in the user's cache folder.
    static QString defaultFilePath();
    // The size and time of the highlighting module and of the syntax
    // highlighting library it uses: a rebuild or an upgrade of either gives
    // another identity, whose entries are not those of the old one.
    static QByteArray installedLibraryIdentity();

    QString filePath() const { return m_filePath; }
    bool isEmpty() const;

    QByteArray key(const QString &code, const QString &language, bool dark) const;
    // The HTML stored under the key; false when there is none.
    bool find(const QByteArray &key, QString *html);
    // Stores (or replaces) an entry; it is written by the next save().
    void insert(const QByteArray &key, const QString &html);

    // Writes the entries back when some were added since the file was read:
    // those looked up or added since, then older ones up to the bounds,
    // newest first. False when the file could not be written.
    bool save();

    // Bounds of the file: the entries used by the latest export are kept in
    // any case.
    static constexpr int MAX_ENTRIES = 20000;
    static constexpr qint64 MAX_HTML_CHARS = 16 * 1024 * 1024;

private:
    struct Entry
    {
        QString html;
        quint32 generation = 0; // the export that used it last
    };
    void load();

    QString m_filePath;
    QByteArray m_identity;
    mutable QMutex m_mutex;
    QHash<QByteArray, Entry> m_entries;
    quint32 m_generation = 1; // this export's
    bool m_changed = false;
};
