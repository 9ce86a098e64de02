/*
 * Asks each closing panel to write its text and collects those that report failure. One entry
 * point then puts the choice to the user in a single dialog for all failed documents, the other
 * only logs them and returns their paths. Panels are held by guarded pointers throughout and
 * checked before each use, since one may be destroyed while another is waiting or the dialog is
 * open.
 */
#include "app/editing/panel/ClosingWrites.h"

#include "app/editing/DocumentEditPanel.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// Every panel gets its attempt, even after an earlier one failed. A panel that is already gone
// counts as neither written nor failed.
QList<QPointer<DocumentEditPanel>> notWritten(const QList<DocumentEditPanel *> &panels, bool mayAsk)
{
    // Guarded: a panel may go while another one waits for its write.
    QList<QPointer<DocumentEditPanel>> guarded;
    for (DocumentEditPanel *panel : panels)
        guarded.append(panel);
    QList<QPointer<DocumentEditPanel>> failed;
    for (const QPointer<DocumentEditPanel> &panel : qAsConst(guarded)) {
        if (panel && !panel->writeBeforeClosing(mayAsk))
            failed.append(panel);
    }
    return failed;
}

} // namespace

bool ClosingWrites::writeOrAsk(const QList<DocumentEditPanel *> &panels, QWidget *parent)
{
    const QList<QPointer<DocumentEditPanel>> failed = notWritten(panels, true);
    if (failed.isEmpty())
        return true;
    // Each document is named with what kept it from being written.
    QStringList names;
    // Filled in step with names, so that one index fits both; panels gone by now are left out of
    // both lists.
    QStringList reasons;
    for (const QPointer<DocumentEditPanel> &panel : failed) {
        if (!panel)
            continue;
        // The message is shown as rich text, so a path holding < or & has to be escaped.
        names << QStringLiteral("\"<em>%1</em>\"")
                     .arg(FileUtils::shortenHomeDir(panel->filePath()).toHtmlEscaped());
        reasons << panel->saveFailureReason();
    }
    QString text;
    if (names.size() == 1) {
        text = QObject::tr("The text of %1 cannot be saved.").arg(names.first()) + QStringLiteral("<br><br>") +
               reasons.first() +
               QObject::tr(" Until the text is saved, its document stays open with it, and you can copy it from "
                           "there.");
    } else {
        QStringList lines;
        for (int i = 0; i < names.size(); ++i)
            lines << names.at(i) + QStringLiteral(": ") + reasons.at(i);
        text = QObject::tr("The texts of these documents cannot be saved:<br>%1")
                   .arg(lines.join(QStringLiteral("<br>"))) +
               QObject::tr("<br><br>Until the text is saved, its document stays open with it, and you can copy it "
                           "from there.");
    }
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::NoButton, parent);
    QPushButton *keepOpen = box.addButton(QObject::tr("Keep Open"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QObject::tr("Close Without Saving"), QMessageBox::DestructiveRole);
    // Both Enter and Escape keep the documents open; text is given up only by choosing the other
    // button.
    box.setDefaultButton(keepOpen);
    box.setEscapeButton(keepOpen);
    ModalCallProvider::get()->execMessageBox(box);
    const bool discardChosen = box.clickedButton() == discard;
    QtLog::warning() << "ClosingWrites::writeOrAsk - text not written, discard=" << (discardChosen ? "true" : "false")
                     << ", documents=" << names.size();
    // Keeping open holds back the whole close, including the documents that were written.
    if (!discardChosen)
        return false;
    // The choice covers all failed documents at once. The list is checked again because a panel
    // may have gone while the dialog was up.
    for (const QPointer<DocumentEditPanel> &panel : failed) {
        if (panel)
            panel->discardUnsavedText();
    }
    return true;
}

QStringList ClosingWrites::writeOrLog(const QList<DocumentEditPanel *> &panels)
{
    QStringList paths;
    // Passing false tells the panels that no question may be put to the user, as there may be
    // nobody to answer it.
    for (const QPointer<DocumentEditPanel> &panel : notWritten(panels, false)) {
        if (!panel)
            continue;
        paths << panel->filePath();
        QtLog::critical() << "ClosingWrites::writeOrLog - the text of this document could not be written before "
                             "the application stopped: "
                          << panel->filePath();
    }
    return paths;
}
