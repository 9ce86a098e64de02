#include "app/editing/DocumentEditPanel.h"

#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/files/InPlaceBackup.h"
#include "utils/files/QtSafeWrite.h"

#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

void DocumentEditPanel::offerLeftBackups(const QString &path)
{
    // Every record of the file is judged at once: a load's own write over a
    // cut file, itself stopped, leaves a second record whose earlier text is
    // the cut, and that is never offered as a text to keep.
    const InPlaceBackup::Offer offer = InPlaceBackup::offerFor(path, m_projectPath);
    if (offer.records.isEmpty())
        return;
    const InPlaceBackup::Left &left = offer.last;
    const auto sizeOf = [](const QByteArray &bytes) {
        return bytes.isEmpty() ? tr("no text at all") : tr("%1 bytes").arg(bytes.size());
    };
    const QString name = QFileInfo(path).fileName();
    const QString then = left.fileName.isEmpty() || left.fileName == name
                             ? QString()
                             : tr(" (then named \"<em>%1</em>\")").arg(left.fileName.toHtmlEscaped());
    QString state = offer.cut ? tr("The save was cut short: the file now holds %1 of the %2 it was to hold.")
                                    .arg(sizeOf(offer.current), sizeOf(offer.finished))
                              : tr("The file was changed since: it now holds %1, the save was to write %2.")
                                    .arg(sizeOf(offer.current), sizeOf(offer.finished));
    if (offer.unproven)
        state += tr(" This file cannot be told from a new one that took the place of the saved file on the disk: "
                    "take a text of the backup copy only if it is that document.");
    const QString backup =
        !offer.hasBackup ? tr("The backup copy holds no other whole text.")
        : offer.backupIsEarlierSave
            ? tr("The backup copy holds %1 that an earlier save, cut short too, was to write.").arg(sizeOf(offer.backup))
            : tr("The backup copy holds %1 from before the save.").arg(sizeOf(offer.backup));
    // The records by name where they lie beside the file; one left in the
    // folder the file was moved from, by its path.
    QStringList names;
    bool beside = true;
    for (const InPlaceBackup::Left &record : offer.records) {
        const QFileInfo info(record.path);
        const bool here = info.absolutePath() == QFileInfo(path).absolutePath();
        beside = beside && here;
        names << QStringLiteral("\"%1\"").arg(
                     (here ? info.fileName() : FileUtils::shortenHomeDir(record.path)).toHtmlEscaped());
    }
    const QString kept = names.size() > 1 ? tr("the backup copies %1").arg(names.join(QStringLiteral(", ")))
                         : beside         ? tr("the backup copy %1 beside it").arg(names.first())
                                          : tr("the backup copy %1").arg(names.first());
    QMessageBox box(
        QMessageBox::Warning, tr("Backup Copy Found"),
        tr("A save of \"<em>%1</em>\"%2 begun %3 did not end: the program or the computer stopped while the "
           "file was being written. The text the file held before that save and the text the save was to "
           "write are both kept in %4.<br><br>%5 %6 Which text do you want to keep?")
            .arg(FileUtils::shortenHomeDir(path).toHtmlEscaped(), then,
                 QLocale().toString(left.made, QLocale::LongFormat).toHtmlEscaped(),
                 kept, state, backup),
        QMessageBox::NoButton, this);
    // A text the save did not finish is never the ready answer; a file
    // another program wrote since is that program's whole text; a file that
    // may be a stranger's gets none: no button takes Return, and none has
    // the focus for Space. (A button box makes its first accepting button
    // the default one when it is shown without one: here the writing answers
    // are no accepting buttons.)
    const bool nothingReady = offer.ready == InPlaceBackup::Offer::Ready::Nothing;
    const QMessageBox::ButtonRole writing = nothingReady ? QMessageBox::ActionRole : QMessageBox::AcceptRole;
    QPushButton *finish = box.addButton(tr("Finish the Save"), writing);
    QPushButton *takeBackup = offer.hasBackup ? box.addButton(tr("Take the Backup's"), writing) : nullptr;
    QPushButton *keepFile = box.addButton(tr("Keep the File's"), QMessageBox::DestructiveRole);
    if (nothingReady) {
        for (QAbstractButton *button : box.buttons()) {
            if (auto *push = qobject_cast<QPushButton *>(button))
                push->setAutoDefault(false);
        }
        // The focus starts on the text (readable and selectable by the
        // keyboard), from where Tab reaches the answers.
        if (QLabel *text = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            text->setTextInteractionFlags(text->textInteractionFlags() | Qt::TextSelectableByMouse |
                                          Qt::TextSelectableByKeyboard);
            text->setFocus();
        } else {
            for (QAbstractButton *button : box.buttons())
                button->setFocusPolicy(Qt::NoFocus);
        }
    } else {
        box.setDefaultButton(offer.ready == InPlaceBackup::Offer::Ready::FinishTheSave ? finish : keepFile);
    }
    ModalCallProvider::get()->execMessageBox(box);
    QByteArray chosen;
    if (box.clickedButton() == keepFile) {
        QtLog::info() << "DocumentEditPanel::offerLeftBackups - the file's text is kept: " << path;
        InPlaceBackup::settle(offer);
        return;
    }
    if (box.clickedButton() == finish) {
        chosen = offer.finished;
    } else if (takeBackup && box.clickedButton() == takeBackup) {
        chosen = offer.backup;
    } else {
        // Not answered (closed, or told to stop): the records stay and are
        // offered again at the next load.
        QtLog::info() << "DocumentEditPanel::offerLeftBackups - not answered, the backup copy stays: " << left.path;
        return;
    }
    // The chosen text's bytes exactly, and only over the file the box told
    // of: one another program wrote while the box was up keeps its text.
    const QtSafeWrite::Outcome outcome =
        QtSafeWrite::writeBytesOver(path, chosen, offer.version, "DocumentEditPanel::offerLeftBackups");
    if (outcome == QtSafeWrite::Outcome::Written) {
        QtLog::info() << "DocumentEditPanel::offerLeftBackups - the chosen text is in the file: " << path;
        InPlaceBackup::settle(offer);
    } else if (outcome == QtSafeWrite::Outcome::Changed) {
        QtLog::info() << "DocumentEditPanel::offerLeftBackups - changed by another program while asked, the "
                         "chosen text is not written: "
                      << path;
        ModalCallProvider::get()->messageBox(
            QMessageBox::Warning, this, QString(),
            tr("Another program changed \"<em>%1</em>\" while you chose: the chosen text is not written over its "
               "change. The backup copy \"%2\" stays beside it with both texts of the save.")
                .arg(FileUtils::shortenHomeDir(path).toHtmlEscaped(), QFileInfo(left.path).fileName().toHtmlEscaped()),
            QMessageBox::Ok, QMessageBox::Ok);
    } else {
        ModalCallProvider::get()->messageBox(
            QMessageBox::Critical, this, QString(),
            tr("The chosen text cannot be written to \"<em>%1</em>\". The backup copy \"%2\" stays beside "
               "it, and is offered again the next time the document opens.")
                .arg(FileUtils::shortenHomeDir(path).toHtmlEscaped(), QFileInfo(left.path).fileName().toHtmlEscaped()),
            QMessageBox::Ok, QMessageBox::Ok);
    }
}
