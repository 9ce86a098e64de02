/*
 * Builds a non-modal editor for preview style sheets: a toolbar with a style list and buttons
 * above a CSS text editor. The selected row decides what the editor shows, whether it can be
 * edited and whether Apply is visible. Choosing, applying, duplicating and creating send the style
 * name and text over SignalBus; PreviewHtml5Page stores them and asks for a refresh, while this
 * class itself deletes style files and sets the global default. New styles must be announced
 * before they are selected, because selecting a row reads the style back from disk.
 */
#include "app/preview/PreviewCustomiseDialog.h"

#include "app/preview/CodeEditorTheme.h"
#include "app/preview/PreviewStyleNames.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/RemovalQuestions.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/codeeditor/FocusedEditorCommands.h"
#include "app/widgets/codeeditor/PlainTextEditor.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "core/text/SyntaxRepo.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/widgets/BorderedPanel.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/SyntaxHighlighter>

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The icon in the list tells the two kinds of row apart: a lock for system styles, a pencil for
// custom ones.
const char *const QY_LOCK_ICON = ":/icons/lock.svg";
const char *const QY_EDIT_ICON = ":/icons/edit.svg";
} // namespace

// When m_globalDefault is false, the tree model is non-null and the path is not empty, so later
// code uses both without checking again.
PreviewCustomiseDialog::PreviewCustomiseDialog(ProjectsTreeModel *projectsTreeModel, const QString &filePath,
                                               QWidget *parent)
    : CustomDialog(parent)
    , m_preferences(PreferencesData::get())
    , m_projectsTreeModel(projectsTreeModel)
    , m_filePath(filePath)
    , m_globalDefault(projectsTreeModel == nullptr || filePath.isEmpty())
    , m_repo(SyntaxRepo::get()->repo())
{
    // The order of these steps matters: the highlighter needs the editor's document, the editor's
    // text depends on the row selected in the list, and the theme is applied to the highlighter
    // and the buttons.
    buildForm();
    // The document becomes the highlighter's parent and deletes it, so the dialog has no delete of
    // its own.
    m_highlighter = new KSyntaxHighlighting::SyntaxHighlighter(m_codeEditor->document());
    m_highlighter->setDefinition(m_repo->definitionForName(QStringLiteral("CSS")));
    setWindowTitle(m_globalDefault ? tr("Customise Global Default Preview Style")
                                   : tr("Customise Current Page Preview Style"));
    initComboBoxStyleAndButtons();
    initCodeEditor();
    applyCurrentAppearance();
    applyCurrentLanguage();

    // Connected only after the first fill, so that showing the stored style is not taken for a new
    // choice and announced.
    connect(m_preferences, &PreferencesData::currentAppearanceChanged, this,
            &PreviewCustomiseDialog::applyCurrentAppearance);
    connect(m_preferences, &PreferencesData::generalLanguageChanged, this,
            &PreviewCustomiseDialog::applyCurrentLanguage);
    connect(m_preferences, &PreferencesData::dirtyChanged, this, &PreviewCustomiseDialog::onDirtyChanged);
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::undoMenuSelected, this, &PreviewCustomiseDialog::onUndoMenuSelected);
    connect(bus, &SignalBus::redoMenuSelected, this, &PreviewCustomiseDialog::onRedoMenuSelected);
    connect(bus, &SignalBus::cutMenuSelected, this, &PreviewCustomiseDialog::onCutMenuSelected);
    connect(bus, &SignalBus::copyMenuSelected, this, &PreviewCustomiseDialog::onCopyMenuSelected);
    connect(bus, &SignalBus::pasteMenuSelected, this, &PreviewCustomiseDialog::onPasteMenuSelected);
    connect(m_btnApply, &QPushButton::clicked, this, &PreviewCustomiseDialog::onBtnApplyClicked);
    connect(m_comboBoxStyle, &CustomComboBox::currentIndexChanged, this,
            &PreviewCustomiseDialog::onComboBoxStyleCurrentIndexChanged);
    connect(m_btnDuplicate, &SvgButton::mouseReleased, this, &PreviewCustomiseDialog::onBtnDuplicateClicked);
    connect(m_btnRemove, &SvgButton::mouseReleased, this, &PreviewCustomiseDialog::onBtnRemoveClicked);
    connect(m_btnNew, &SvgButton::mouseReleased, this, &PreviewCustomiseDialog::onBtnNewClicked);
    // Any change of text enables Apply, including text set from code when another style is loaded.
    connect(m_codeEditor, &QPlainTextEdit::textChanged, this, [this]() { m_btnApply->setEnabled(true); });
    // The highlighter is the timer's context object: if the dialog is gone within the delay, the
    // call is dropped instead of reaching a deleted object.
    QTimer::singleShot(REHIGHLIGHT_DELAY_MS, m_highlighter, &KSyntaxHighlighting::SyntaxHighlighter::rehighlight);
}

void PreviewCustomiseDialog::buildForm()
{
    setObjectName(QStringLiteral("PreviewCustomiseDialog"));
    resize(670, 485);
    // The rest of the window stays usable, so the user can watch the preview while changing its
    // style.
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_toolbar = new BorderedPanel(this);
    m_toolbar->setBottomBorderWidth(1.0);
    auto *bar = new QHBoxLayout(m_toolbar);
    bar->setObjectName(QStringLiteral("horizontalLayout"));
    bar->setContentsMargins(10, 10, 10, 10);
    m_comboBoxStyle = new CustomComboBox(m_toolbar);
    m_comboBoxStyle->setObjectName(QStringLiteral("comboBoxStyle"));
    m_comboBoxStyle->setUsingIcon(true);
    m_comboBoxStyle->setMinimumWidth(20);
    m_comboBoxStyle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->addWidget(m_comboBoxStyle);
    // Buttons take their place in the bar in the order of the calls, which is why the stretching
    // spacer is added between Remove and New.
    auto makeButton = [this, bar](const QString &name) {
        auto *button = new SvgButton(m_toolbar);
        button->setObjectName(name);
        button->setFixedSize(22, 22);
        button->setIconSize(22, 22);
        bar->addWidget(button);
        return button;
    };
    m_btnDuplicate = makeButton(QStringLiteral("btnDuplicate"));
    m_btnRemove = makeButton(QStringLiteral("btnRemove"));
    bar->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnNew = makeButton(QStringLiteral("btnNew"));
    m_btnApply = new QPushButton(m_toolbar);
    m_btnApply->setObjectName(QStringLiteral("btnApply"));
    bar->addWidget(m_btnApply);
    layout->addWidget(m_toolbar);

    m_codeEditor = new PlainTextEditor(this);
    m_codeEditor->setObjectName(QStringLiteral("codeEditor"));
    m_codeEditor->setMinimumSize(640, 360);
    layout->addWidget(m_codeEditor);
}

// Reads the item's value, not its label. Rows are added with the style name as both, and the same
// name leads to the style's file.
QString PreviewCustomiseDialog::currentStyleName() const
{
    return m_comboBoxStyle->currentItem().itemValue().toString();
}

void PreviewCustomiseDialog::initComboBoxStyleAndButtons()
{
    CustomListModel *model = m_comboBoxStyle->model();
    for (const QString &name : PreviewStyle::systemStyles())
        model->addItem(name, name, QString::fromLatin1(QY_LOCK_ICON));
    for (const QString &name : PreviewStyle::customStyles())
        model->addItem(name, name, QString::fromLatin1(QY_EDIT_ICON));

    // The global dialog starts from the preference, the other from the style file that applies to
    // the document. Only the last suffix is cut off, so a file called my.dark.css gives the style
    // my.dark.
    const QString current = m_globalDefault
        ? PreviewStyle::verify(m_preferences->previewDefaultStyle())
        : QFileInfo(PreviewStyle::stylePathForDocument(
                        m_projectsTreeModel->getProjectPathOfFile(m_filePath), m_filePath))
              .completeBaseName();
    // A style that is not in the list gives a negative row, and the first row is selected instead.
    const int row = model->indexOfItemValue(current);
    m_comboBoxStyle->setCurrentIndex(row < 0 ? 0 : row, false);
    m_btnApply->setVisible(!PreviewStyle::isBuiltIn(currentStyleName()));

    m_btnDuplicate->setSvgFilename(QStringLiteral(":/icons/copy.svg"));
    m_btnRemove->setSvgFilename(QStringLiteral(":/icons/delete.svg"));
    m_btnNew->setSvgFilename(QStringLiteral(":/icons/plus.svg"));
}

void PreviewCustomiseDialog::initCodeEditor()
{
    loadStyleToCodeEditor();
}

// Fills the editor from the file of the selected style and sets what may be done with it. It reads
// from disk, so edits that were not applied are lost when the selection changes.
void PreviewCustomiseDialog::loadStyleToCodeEditor()
{
    const QString name = currentStyleName();
    // The system file is looked for first and wins if it exists; only otherwise is the name taken
    // as a custom style.
    QString path = PreviewStyle::systemStylePath(name);
    const bool builtIn = QFileInfo::exists(path);
    if (!builtIn)
        path = PreviewStyle::customStylePath(name);
    m_codeEditor->setReadOnly(builtIn);
    m_btnRemove->setIconEnabled(!builtIn);
    // Read-only mode stops the user's typing, not this call. Setting the whole text also clears
    // the undo history, so Undo cannot bring back the text of the style shown before.
    m_codeEditor->setPlainText(FileUtils::readFileToString(path, nullptr, "UTF-8"));
}

void PreviewCustomiseDialog::onComboBoxStyleCurrentIndexChanged(int)
{
    // The editor must be loaded first, since the content sent below is read from it and would
    // otherwise belong to the previous style.
    loadStyleToCodeEditor();
    const QString name = currentStyleName();
    const bool builtIn = PreviewStyle::isBuiltIn(name);
    // Empty content marks a mere choice: the page then records the name and writes no style file.
    const QString content = builtIn ? QString() : m_codeEditor->toPlainText();
    // The preference is set before the signal goes out, because the page answers with a refresh
    // that should already find the new default.
    if (m_globalDefault)
        m_preferences->setPreviewDefaultStyle(name, true);
    m_btnApply->setVisible(!builtIn);
    emit SignalBus::get()->previewStyleChanging(name, content, m_globalDefault);
}

void PreviewCustomiseDialog::onBtnApplyClicked()
{
    emit SignalBus::get()->previewStyleChanging(currentStyleName(), m_codeEditor->toPlainText(), m_globalDefault);
    // Stays disabled until the text changes again.
    m_btnApply->setEnabled(false);
    emit SignalBus::get()->previewRefreshRequired();
}

// Makes one attempt: a bad name brings a warning and then an empty result, not a second prompt.
// Callers must treat the empty string as a request to stop.
QString PreviewCustomiseDialog::askStyleName(const QString &proposal)
{
    QInputDialog input(this);
    input.setWindowTitle(tr("New Preview Style"));
    input.setLabelText(tr("Style name:"));
    input.setTextEchoMode(QLineEdit::Normal);
    input.setTextValue(proposal);
    if (ModalCallProvider::get()->execDialog(input) != QDialog::Accepted)
        return QString();
    const QString name = input.textValue();
    if (name.isEmpty())
        return QString();
    const QString problem = PreviewStyleNames::problem(name);
    if (!problem.isEmpty()) {
        ModalCallProvider::get()->warning(this, tr("New Preview Style"), problem);
        return QString();
    }
    // A user style of that name would be overwritten: only with consent.
    if (!PreviewStyle::isBuiltIn(name) && PreviewStyle::customStyles().contains(name)) {
        // The message contains markup, so the name is escaped to appear literally. No is the
        // default button, which keeps a stray Enter from replacing a style.
        const auto answer = ModalCallProvider::get()->question(
            this, tr("New Preview Style"),
            tr("A custom preview style named \"<em>%1</em>\" exists already. Replace it?").arg(name.toHtmlEscaped()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return QString();
    }
    return name;
}

void PreviewCustomiseDialog::addAndSelectStyle(const QString &name, const QString &content)
{
    // The page writes the style file in response to this signal, so the file is there when the
    // selection below loads it into the editor.
    emit SignalBus::get()->previewStyleChanging(name, content, m_globalDefault);
    CustomListModel *model = m_comboBoxStyle->model();
    const int row = model->addItem(name, name, QString::fromLatin1(QY_EDIT_ICON));
    m_comboBoxStyle->setCurrentIndex(row, true);
}

void PreviewCustomiseDialog::onBtnDuplicateClicked()
{
    // Taken from the editor, not the file, so edits not yet applied go into the copy while the
    // source file keeps its old text. For a system style this is the way to an editable version:
    // Blue is proposed as Blue (Copy).
    const QString content = m_codeEditor->toPlainText();
    const QString name = askStyleName(currentStyleName() + QStringLiteral(" (Copy)"));
    if (!name.isEmpty())
        addAndSelectStyle(name, content);
}

void PreviewCustomiseDialog::onBtnNewClicked()
{
    // The lambda reports which names are taken, so the proposal starts out as one that no known
    // style uses.
    const QString proposal = PreviewStyleNames::firstFree(
        tr("New Preview Style"), [](const QString &name) { return PreviewStyle::contains(name); });
    const QString name = askStyleName(proposal);
    if (name.isEmpty())
        return;
    // Nothing is written to the style still selected here: the editor only carries the initial
    // text, which is read back and sent under the new name.
    m_codeEditor->setPlainText(PreviewStyle::newStyleInitialContent());
    addAndSelectStyle(name, m_codeEditor->toPlainText());
}

void PreviewCustomiseDialog::onBtnRemoveClicked()
{
    const QString name = currentStyleName();
    // The slot is public, so it checks for itself instead of relying on the state of the Remove
    // button.
    if (QFileInfo::exists(PreviewStyle::systemStylePath(name))) {
        RemovalQuestions::inform(this, windowTitle(), tr("System preview styles cannot be removed."));
        return;
    }
    if (!RemovalQuestions::confirm(this, windowTitle(),
                                   tr("Are you sure you want to remove the custom preview style \"<em>%1</em>\"?")
                                       .arg(name.toHtmlEscaped())))
        return;
    CustomListModel *model = m_comboBoxStyle->model();
    const int row = model->indexOfItemValue(name);
    if (row < 0)
        return;
    model->removeByIndex(row);
    // Selects the row above the removed one: after removing row 4, row 3. After removing row 0,
    // index 0 is the row that followed it.
    m_comboBoxStyle->setCurrentIndex(row > 0 ? row - 1 : row, true);
    // The file goes last, after the selection has moved off it. A failure is only logged, and the
    // row stays out of this list.
    if (!QFile::remove(PreviewStyle::customStylePath(name)))
        QtLog::warning() << "PreviewCustomiseDialog::onBtnRemoveClicked - could not remove style=" << name;
}

// The menu signals are shared across the application, so this slot and the four below hand the
// editor to a common helper instead of acting on it directly.
void PreviewCustomiseDialog::onUndoMenuSelected()
{
    FocusedEditorCommands::run("PreviewCustomiseDialog", FocusedEditorCommands::Undo, m_codeEditor);
}

void PreviewCustomiseDialog::onRedoMenuSelected()
{
    FocusedEditorCommands::run("PreviewCustomiseDialog", FocusedEditorCommands::Redo, m_codeEditor);
}

void PreviewCustomiseDialog::onCutMenuSelected()
{
    FocusedEditorCommands::run("PreviewCustomiseDialog", FocusedEditorCommands::Cut, m_codeEditor);
}

void PreviewCustomiseDialog::onCopyMenuSelected()
{
    FocusedEditorCommands::run("PreviewCustomiseDialog", FocusedEditorCommands::Copy, m_codeEditor);
}

void PreviewCustomiseDialog::onPasteMenuSelected()
{
    FocusedEditorCommands::run("PreviewCustomiseDialog", FocusedEditorCommands::Paste, m_codeEditor);
}

void PreviewCustomiseDialog::onDirtyChanged()
{
    // Saves only while there are unsaved changes, so a signal sent when the flag is cleared does
    // not start another save.
    if (m_preferences->dirty())
        m_preferences->save();
}

void PreviewCustomiseDialog::applyCurrentAppearance()
{
    applyPreviewCodeEditorTheme(*m_repo, m_highlighter);
    if (Appearance *appearance = Appearance::current())
        m_toolbar->setBottomBorderColor(appearance->separatorColor);
    for (SvgButton *button : {m_btnDuplicate, m_btnRemove, m_btnNew}) {
        // The button's own update runs first, so that it cannot overwrite the hover and disabled
        // colours set after it.
        button->applyCurrentAppearance();
        if (Appearance *appearance = Appearance::current()) {
            button->setSvgColorHovered(appearance->foregroundSelectedFocused);
            button->setSvgColorDisabled(appearance->foregroundDisabled);
        }
    }
}

void PreviewCustomiseDialog::applyCurrentLanguage()
{
    m_btnDuplicate->setToolTip(tr("Duplicate"));
    m_btnRemove->setToolTip(tr("Remove"));
    m_btnNew->setToolTip(tr("New"));
    m_btnApply->setText(tr("Apply"));
}

// There is nothing to commit here, since choices and applied edits have already left through
// signals; the answer is false whatever the state.
bool PreviewCustomiseDialog::doBeforeAccepted()
{
    return false;
}
