#include "app/editing/DocumentEditPanel.h"

#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/files/InPlaceBackup.h"
#include "utils/files/QtSafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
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

// Whether `current` is what a write of `after` left when it was cut short:
// no longer, and each byte the one written there (or a zero byte, as a file
// system leaves a block whose data never reached the disk).
bool isCutFrom(const QByteArray &current, const QByteArray &after)
{
    if (current.size() > after.size())
        return false;
    for (int i = 0; i < current.size(); ++i) {
        if (current.at(i) != after.at(i) && current.at(i) != '\0')
            return false;
    }
    return true;
}

} // namespace

void DocumentEditPanel::offerLeftBackups(const QString &path)
{
    for (const InPlaceBackup::Left &left : InPlaceBackup::leftFor(path)) {
        QByteArray current;
        if (!readWhole(path, &current)) {
            QtLog::warning() << "DocumentEditPanel::offerLeftBackups - cannot read the file of a backup copy: "
                             << path;
            continue;
        }
        // The write ended (only the record's removal was lost), or never
        // began: nothing to choose.
        if (current == left.after || current == left.before) {
            QtLog::info() << "DocumentEditPanel::offerLeftBackups - the file holds a whole text of the save: "
                          << left.path;
            InPlaceBackup::remove(left);
            continue;
        }
        const bool cut = isCutFrom(current, left.after);
        const auto sizeOf = [](const QByteArray &bytes) {
            return bytes.isEmpty() ? tr("no text at all") : tr("%1 bytes").arg(bytes.size());
        };
        const QString name = QFileInfo(path).fileName();
        const QString then = left.fileName.isEmpty() || left.fileName == name
                                 ? QString()
                                 : tr(" (then named \"<em>%1</em>\")").arg(left.fileName.toHtmlEscaped());
        const QString state = cut ? tr("The save was cut short: the file now holds %1 of the %2 it was to hold.")
                                        .arg(sizeOf(current), sizeOf(left.after))
                                  : tr("The file was changed since: it now holds %1, the save was to write %2.")
                                        .arg(sizeOf(current), sizeOf(left.after));
        QMessageBox box(
            QMessageBox::Warning, tr("Backup Copy Found"),
            tr("A save of \"<em>%1</em>\"%2 begun %3 did not end: the program or the computer stopped while the "
               "file was being written. The text the file held before that save and the text the save was to "
               "write are both kept in the backup copy \"%4\" beside it.<br><br>%5 The backup copy holds %6 "
               "from before the save. Which text do you want to keep?")
                .arg(FileUtils::shortenHomeDir(path).toHtmlEscaped(), then,
                     QLocale().toString(left.made, QLocale::LongFormat).toHtmlEscaped(),
                     QFileInfo(left.path).fileName().toHtmlEscaped(), state, sizeOf(left.before)),
            QMessageBox::NoButton, this);
        QPushButton *finish = box.addButton(tr("Finish the Save"), QMessageBox::AcceptRole);
        QPushButton *takeBackup = box.addButton(tr("Take the Backup's"), QMessageBox::AcceptRole);
        QPushButton *keepFile = box.addButton(tr("Keep the File's"), QMessageBox::DestructiveRole);
        // A text the save did not finish is never the ready answer; a file
        // another program wrote since is that program's whole text.
        box.setDefaultButton(cut ? finish : keepFile);
        ModalCallProvider::get()->execMessageBox(box);
        QByteArray chosen;
        if (box.clickedButton() == keepFile) {
            QtLog::info() << "DocumentEditPanel::offerLeftBackups - the file's text is kept: " << path;
            InPlaceBackup::remove(left);
            continue;
        }
        if (box.clickedButton() == finish) {
            chosen = left.after;
        } else if (box.clickedButton() == takeBackup) {
            chosen = left.before;
        } else {
            // Not answered (closed, or told to stop): the record stays and is
            // offered again at the next load.
            QtLog::info() << "DocumentEditPanel::offerLeftBackups - not answered, the backup copy stays: "
                          << left.path;
            continue;
        }
        // The chosen text's bytes exactly.
        if (QtSafeWrite::writeBytes(path, chosen, "DocumentEditPanel::offerLeftBackups")) {
            QtLog::info() << "DocumentEditPanel::offerLeftBackups - the chosen text is in the file: " << path;
            InPlaceBackup::remove(left);
        } else {
            ModalCallProvider::get()->messageBox(
                QMessageBox::Critical, this, QString(),
                tr("The chosen text cannot be written to \"<em>%1</em>\". The backup copy \"%2\" stays beside "
                   "it, and is offered again the next time the document opens.")
                    .arg(FileUtils::shortenHomeDir(path).toHtmlEscaped(),
                         QFileInfo(left.path).fileName().toHtmlEscaped()),
                QMessageBox::Ok, QMessageBox::Ok);
        }
    }
}
