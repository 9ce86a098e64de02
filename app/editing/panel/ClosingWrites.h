#pragma once

#include <QList>
#include <QStringList>

class DocumentEditPanel;
class QWidget;

// Writes the text not yet written of documents about to close (their tabs,
// or the whole application), waiting for each write. A text that cannot be
// written (a full disk) is never dropped unseen: the writer is told and
// chooses between keeping the documents open, with their text, and closing
// without it; where no one can be asked, the documents are logged.
class ClosingWrites
{
public:
    // True when closing may go on: everything was written, or the writer
    // chose to close without the text that could not be.
    static bool writeOrAsk(const QList<DocumentEditPanel *> &panels, QWidget *parent);
    // Writes what it can; returns (and logs) the paths of the documents
    // whose text could not be written.
    static QStringList writeOrLog(const QList<DocumentEditPanel *> &panels);
};
