#include "app/editing/DocumentEditPanel.h"

#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/files/InPlaceBackup.h"
#include "utils/files/QtSafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

bool readWhole(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace

void DocumentEditPanel::offerLeftBackups(const QString &path)
{
    for (const QString &backup : InPlaceBackup::leftBeside(path)) {
        QByteArray kept;
        QByteArray current;
        if (!readWhole(backup, &kept) || !readWhole(path, &current)) {
            QtLog::warning() << "DocumentEditPanel::offerLeftBackups - cannot read the backup copy or its file: "
                             << backup;
            continue;
        }
        // The write ended with the same bytes (or never began): nothing to
        // choose.
        if (kept == current) {
            QtLog::info() << "DocumentEditPanel::offerLeftBackups - the backup copy holds the file's text: " << backup;
            InPlaceBackup::remove(backup);
            continue;
        }
        const auto sizeOf = [](const QByteArray &bytes) {
            return bytes.isEmpty() ? tr("no text at all") : tr("%1 bytes").arg(bytes.size());
        };
        QMessageBox box(QMessageBox::Warning, tr("Backup Copy Found"),
                        tr("A save of \"<em>%1</em>\" did not end: the program or the computer stopped while the "
                           "file was being written. The text the file held before that save was kept in the backup "
                           "copy \"%2\" beside it.<br><br>The file now holds %3, the backup copy %4. Which text "
                           "do you want to keep?")
                            .arg(FileUtils::shortenHomeDir(path).toHtmlEscaped(),
                                 QFileInfo(backup).fileName().toHtmlEscaped(), sizeOf(current), sizeOf(kept)),
                        QMessageBox::NoButton, this);
        QPushButton *takeBackup = box.addButton(tr("Take the Backup's"), QMessageBox::AcceptRole);
        QPushButton *keepFile = box.addButton(tr("Keep the File's"), QMessageBox::DestructiveRole);
        // The save may have ended with its new text on disk, only the copy's
        // removal lost: the backup is the ready answer only where the file
        // holds nothing.
        box.setDefaultButton(current.isEmpty() ? takeBackup : keepFile);
        ModalCallProvider::get()->execMessageBox(box);
        if (box.clickedButton() == keepFile) {
            QtLog::info() << "DocumentEditPanel::offerLeftBackups - the file's text is kept: " << path;
            InPlaceBackup::remove(backup);
        } else if (box.clickedButton() == takeBackup) {
            // The backup's bytes exactly: the file as it was before the save.
            if (QtSafeWrite::writeBytes(path, kept, "DocumentEditPanel::offerLeftBackups")) {
                QtLog::info() << "DocumentEditPanel::offerLeftBackups - the backup's text is back in the file: "
                              << path;
                InPlaceBackup::remove(backup);
            } else {
                ModalCallProvider::get()->messageBox(
                    QMessageBox::Critical, this, QString(),
                    tr("The backup's text cannot be written to \"<em>%1</em>\". The backup copy \"%2\" stays beside "
                       "it, and is offered again the next time the document opens.")
                        .arg(FileUtils::shortenHomeDir(path).toHtmlEscaped(),
                             QFileInfo(backup).fileName().toHtmlEscaped()),
                    QMessageBox::Ok, QMessageBox::Ok);
            }
        } else {
            // Not answered (closed, or told to stop): the copy stays and is
            // offered again at the next load.
            QtLog::info() << "DocumentEditPanel::offerLeftBackups - not answered, the backup copy stays: " << backup;
        }
    }
}
