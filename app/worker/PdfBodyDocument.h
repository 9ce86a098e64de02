#pragma once

#include <QStringList>
#include <QTextDocument>

// The laid-out body of a document printed to PDF. It reads pictures and
// other resources from local files only inside the given folders (the
// document's project, or its own folder outside every project, and the cache
// of web pictures), as the preview does: a document's HTML cannot put another
// file of the reader into the PDF.
class PdfBodyDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit PdfBodyDocument(const QStringList &pictureFolders, QObject *parent = nullptr);

    // True when name is no local file, or one inside the folders.
    bool mayLoad(const QUrl &name) const;

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QStringList m_canonicalFolders;
};
