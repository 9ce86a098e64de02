// The theme dialog's file commands: duplicate, new and remove.
#include "app/mindmap/themes/MindMapThemeCustomiseDialog.h"

#include "app/mindmap/themes/MindMapThemeNames.h"
#include "app/mindmap/themes/MindMapThemeThumbnailsScrollArea.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/RemovalQuestions.h"
#include "appearance/mindmap/MindMapThemeFactory.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

// Strips the ending, checks the name, moves it off the built-in names and only then looks for an
// existing theme. Each step works on the result of the one before, so the name that is checked for
// a clash is the name that is returned.
QString MindMapThemeCustomiseDialog::askThemeName(const QString &proposal)
{
    const QString title = tr("New Mind Map Theme");
    QInputDialog input(this);
    input.setWindowTitle(title);
    input.setLabelText(tr("Theme name:"));
    input.setTextEchoMode(QLineEdit::Normal);
    input.setTextValue(proposal);
    if (ModalCallProvider::get()->execDialog(input) != QDialog::Accepted)
        return QString();
    const QString typed = input.textValue();
    // Empty input counts as a cancel and passes silently. Typing just ".json" gets further: it
    // becomes empty below and is refused with a message.
    if (typed.isEmpty())
        return QString();
    // "x.json" names the theme "x": its file is the one to check.
    const QString answer = MindMapThemeNames::withoutJsonEnding(typed);
    const QString problem = MindMapThemeNames::problem(answer);
    if (!problem.isEmpty()) {
        QtLog::warning() << "MindMapThemeCustomiseDialog::askThemeName - name refused: " << problem;
        ModalCallProvider::get()->warning(this, title, problem);
        return QString();
    }
    // The name of a built-in theme is not refused but gets a number added, so a custom theme
    // cannot take its place.
    const QString name = MindMapThemeNames::outsideBuiltIns(answer);
    // Looks at the folder too, since a file can lie there that the factory has not loaded.
    if (m_factory->contains(name) || QFileInfo::exists(MindMapThemeFactory::customThemePath(name))) {
        // The text is marked up, so the name is escaped to appear as typed. No is the default, so
        // pressing Enter keeps the existing theme.
        const auto choice = ModalCallProvider::get()->question(
            this, title,
            tr("A custom mind map theme named \"<em>%1</em>\" exists already. Replace it?").arg(name.toHtmlEscaped()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (choice != QMessageBox::Yes)
            return QString();
    }
    return name;
}

void MindMapThemeCustomiseDialog::createTheme(const QString &name, const QString &content)
{
    // Must be asked before the write, since afterwards the file exists in either case.
    const bool replacing = m_factory->contains(name) || QFileInfo::exists(MindMapThemeFactory::customThemePath(name));
    if (!MindMapThemeFactory::saveCustomThemeContent(name, content)) {
        QtLog::warning() << "MindMapThemeCustomiseDialog::createTheme - write failed, theme=" << name;
        showError(messageLabel(),
                  tr("The theme could not be saved to \"%1\".").arg(MindMapThemeFactory::customThemePath(name)));
        return;
    }
    // The new content replaces whatever edits the old one had.
    forgetUnappliedEdits(name);
    // The factory has to know the theme before the list and the signals below refer to it.
    m_factory->reload();
    // A replaced theme can be in the list already, and adding it again would show it twice.
    if (!m_scrollArea->containsTheme(name))
        m_scrollArea->addTheme(name, true);
    m_scrollArea->selectTheme(name);
    if (replacing)
        emit SignalBus::get()->mindMapThemeContentChanged(name);
    // Comes back to onMindMapThemeThumbnailSelected, which loads the new text into the editor. The
    // edits were forgotten above, so that load does not bring the replaced text back.
    emit SignalBus::get()->mindMapThemeThumbnailSelected(name);
}

void MindMapThemeCustomiseDialog::doDuplicateMindMapTheme(const QString &currentThemeName)
{
    if (currentThemeName.isEmpty())
        return;
    // The copy takes its content from the factory by name, not from the editor.
    const QString name = askThemeName(MindMapThemeNames::duplicateProposal(currentThemeName));
    if (!name.isEmpty())
        createTheme(name, MindMapThemeFactory::loadThemeContent(currentThemeName));
}

void MindMapThemeCustomiseDialog::onBtnDuplicateClicked()
{
    doDuplicateMindMapTheme(m_scrollArea->selectedThemeName());
}

void MindMapThemeCustomiseDialog::onBtnNewClicked()
{
    const QString name = askThemeName(MindMapThemeNames::newThemeProposal());
    // A new theme starts with the content of the default theme.
    if (!name.isEmpty())
        createTheme(name, MindMapThemeFactory::loadThemeContent(MindMapThemeFactory::defaultThemeName()));
}

void MindMapThemeCustomiseDialog::onBtnRemoveClicked()
{
    const QString name = m_scrollArea->selectedThemeName();
    if (name.isEmpty())
        return;
    if (MindMapThemeFactory::isBuiltIn(name)) {
        RemovalQuestions::inform(this, windowTitle(), tr("System mind map themes cannot be removed."));
        return;
    }
    if (!RemovalQuestions::confirm(this, windowTitle(),
                                   tr("Are you sure you want to remove the custom mind map theme \"<em>%1</em>\"?")
                                       .arg(name.toHtmlEscaped())))
        return;
    m_scrollArea->removeTheme(name);
    // Without this, a later theme of the same name would come up with the removed one's edits.
    forgetUnappliedEdits(name);
    const QString path = MindMapThemeFactory::customThemePath(name);
    if (!QFile::remove(path)) {
        QtLog::warning() << "MindMapThemeCustomiseDialog::onBtnRemoveClicked - could not remove theme=" << name;
        showError(messageLabel(), tr("The theme file \"%1\" could not be removed.").arg(path));
    }
    // Also runs when the file could not be removed, so the factory follows what the folder really
    // holds.
    m_factory->reload();
}
