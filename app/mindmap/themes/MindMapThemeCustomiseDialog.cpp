/*
 * Shows the selected theme's JSON beside the theme list and writes it to the theme's file when it
 * is applied. A selection arrives over SignalBus, is passed to the list and then loads the text;
 * each load first stores the unapplied edits of the theme shown before. m_editedThemeName says
 * whose text the editor holds, and m_loadedText is the baseline that tells edits from the file's
 * text. Saving checks the text, writes the file, reloads the factory and only then announces the
 * change.
 */
#include "app/mindmap/themes/MindMapThemeCustomiseDialog.h"

#include "app/mindmap/themes/MindMapThemeNames.h"
#include "app/mindmap/themes/MindMapThemeThumbnailsScrollArea.h"
#include "app/preview/CodeEditorTheme.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/codeeditor/FocusedEditorCommands.h"
#include "app/widgets/codeeditor/PlainTextEditor.h"
#include "appearance/mindmap/MindMapThemeFactory.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "core/text/SyntaxRepo.h"
#include "utils/platform/MacUtils.h"
#include "utils/QtLog.h"
#include "utils/widgets/BorderedPanel.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/SyntaxHighlighter>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

MindMapThemeCustomiseDialog::MindMapThemeCustomiseDialog(const QString &themeName, QWidget *parent)
    : CustomDialog(parent)
    , m_factory(MindMapThemeFactory::get())
    , m_repo(SyntaxRepo::get()->repo())
{
    // Must exist before buildForm, which takes the left panel's width from it and puts it into the
    // layout.
    m_scrollArea = new MindMapThemeThumbnailsScrollArea(themeName, this);
    buildForm();
    // Needs the editor that buildForm has just made, since the highlighter works on that editor's
    // document.
    m_highlighter = new KSyntaxHighlighting::SyntaxHighlighter(m_codeEditor->document());
    m_highlighter->setDefinition(m_repo->definitionForName(QStringLiteral("JSON")));
    initCodeEditor(themeName);
    // Both calls touch the highlighter, the panels and the buttons, so they can only run once the
    // form is complete. They also give the dialog its first colours and texts.
    applyCurrentAppearance();
    applyCurrentLanguage();

    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this,
            &MindMapThemeCustomiseDialog::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this,
            &MindMapThemeCustomiseDialog::applyCurrentLanguage);
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::undoMenuSelected, this, &MindMapThemeCustomiseDialog::onUndoMenuSelected);
    connect(bus, &SignalBus::redoMenuSelected, this, &MindMapThemeCustomiseDialog::onRedoMenuSelected);
    connect(bus, &SignalBus::cutMenuSelected, this, &MindMapThemeCustomiseDialog::onCutMenuSelected);
    connect(bus, &SignalBus::copyMenuSelected, this, &MindMapThemeCustomiseDialog::onCopyMenuSelected);
    connect(bus, &SignalBus::pasteMenuSelected, this, &MindMapThemeCustomiseDialog::onPasteMenuSelected);
    connect(bus, &SignalBus::mindMapThemeThumbnailSelected, this,
            &MindMapThemeCustomiseDialog::onMindMapThemeThumbnailSelected);
    connect(bus, &SignalBus::mindMapThemeThumbnailCopyIconClicked, this,
            &MindMapThemeCustomiseDialog::doDuplicateMindMapTheme);
    connect(bus, &SignalBus::mindMapThemeThumbnailEditIconClicked, this,
            &MindMapThemeCustomiseDialog::doEditMindMapTheme);
    connect(m_btnDuplicate, &SvgButton::mouseReleased, this, &MindMapThemeCustomiseDialog::onBtnDuplicateClicked);
    connect(m_btnRemove, &SvgButton::mouseReleased, this, &MindMapThemeCustomiseDialog::onBtnRemoveClicked);
    connect(m_btnNew, &SvgButton::mouseReleased, this, &MindMapThemeCustomiseDialog::onBtnNewClicked);
    connect(m_btnApply, &QPushButton::clicked, this, &MindMapThemeCustomiseDialog::onBtnApplyClicked);
    // The highlighter is the timer's receiver, so the call is dropped if the highlighter is
    // destroyed before the 200 ms are over.
    QTimer::singleShot(REHIGHLIGHT_DELAY_MS, m_highlighter, &KSyntaxHighlighting::SyntaxHighlighter::rehighlight);
}

MindMapThemeCustomiseDialog::~MindMapThemeCustomiseDialog() = default;

void MindMapThemeCustomiseDialog::buildForm()
{
    setObjectName(QStringLiteral("MindMapThemeCustomiseDialog"));
    setWindowTitle(tr("Customise Mind Map Theme"));
    resize(877, 527);
    setMinimumWidth(400);
    setModal(false);

    auto *rootLayout = new QVBoxLayout(this);
    rootLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    rootLayout->setSpacing(0);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(0);
    splitter->setChildrenCollapsible(false);
    rootLayout->addWidget(splitter);

    m_leftPanel = new BorderedPanel(splitter);
    m_leftPanel->setObjectName(QStringLiteral("leftPanel"));
    m_leftPanel->setTopBorderWidth(1.0);
    // The list column is fixed at one thumbnail plus 15 pixels, so widening the dialog only widens
    // the editor.
    m_leftPanel->setFixedWidth(m_scrollArea->thumbnailWidth() + 15);
    auto *leftLayout = new QVBoxLayout(m_leftPanel);
    leftLayout->setObjectName(QStringLiteral("verticalLayout"));
    leftLayout->setSpacing(0);
    // The top margin of 1 keeps the children off the panel's top border, which is 1.0 wide.
    leftLayout->setContentsMargins(0, 1, 0, 0);

    m_toolbar = new BorderedPanel(m_leftPanel);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setBottomBorderWidth(1.0);
    auto *bar = new QHBoxLayout(m_toolbar);
    bar->setObjectName(QStringLiteral("horizontalLayout"));
    bar->setContentsMargins(8, 8, 8, 8);
    // Each button joins the row as it is made, so the order of the calls is the order on the
    // toolbar. The expanding spacer added between them pushes New and Apply to the right end.
    const auto makeButton = [this, bar](const char *name, const char *icon) {
        auto *button = new SvgButton(m_toolbar);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(22, 22);
        button->setIconSize(22, 22);
        button->setSvgFilename(QLatin1String(icon));
        bar->addWidget(button);
        return button;
    };
    m_btnDuplicate = makeButton("btnDuplicate", ":/icons/copy.svg");
    m_btnRemove = makeButton("btnRemove", ":/icons/delete.svg");
    bar->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnNew = makeButton("btnNew", ":/icons/plus.svg");
    m_btnApply = new QPushButton(m_toolbar);
    m_btnApply->setObjectName(QStringLiteral("btnApply"));
    bar->addWidget(m_btnApply);
    leftLayout->addWidget(m_toolbar);

    auto *scrollAreaPanel = new QWidget(m_leftPanel);
    scrollAreaPanel->setObjectName(QStringLiteral("scrollAreaPanel"));
    auto *listLayout = new QVBoxLayout(scrollAreaPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    listLayout->addWidget(m_scrollArea);
    leftLayout->addWidget(scrollAreaPanel, 1);

    m_rightPanel = new BorderedPanel(splitter);
    m_rightPanel->setObjectName(QStringLiteral("rightPanel"));
    m_rightPanel->setTopBorderWidth(1.0);
    auto *rightLayout = new QVBoxLayout(m_rightPanel);
    rightLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    rightLayout->setSpacing(0);
    rightLayout->setContentsMargins(0, 1, 0, 0);
    m_codeEditor = new PlainTextEditor(m_rightPanel);
    m_codeEditor->setObjectName(QStringLiteral("codeEditor"));
    rightLayout->addWidget(m_codeEditor);
    m_labelMessage = new QLabel(m_rightPanel);
    m_labelMessage->setObjectName(QStringLiteral("labelMessage"));
    m_labelMessage->setWordWrap(true);
    // Messages quote theme names and paths, which are never markup.
    m_labelMessage->setTextFormat(Qt::PlainText);
    m_labelMessage->setContentsMargins(8, 4, 8, 4);
    m_labelMessage->hide();
    rightLayout->addWidget(m_labelMessage);

    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
}

// Connects to textChanged only after the first load. Setting the first text would otherwise count
// as typing and switch Apply on before the user changed anything.
void MindMapThemeCustomiseDialog::initCodeEditor(const QString &themeName)
{
    loadThemeToCodeEditor(themeName);
    connect(m_codeEditor, &QPlainTextEdit::textChanged, this, &MindMapThemeCustomiseDialog::onCodeEditorTextChanged);
}

void MindMapThemeCustomiseDialog::loadThemeToCodeEditor(const QString &themeName)
{
    // Must come first: it reads the editor's text and m_editedThemeName, and both are replaced
    // below. When the same theme is loaded again, its edits are stored here and put back further
    // down.
    keepUnappliedEdits();
    m_labelMessage->hide();
    // A name the factory has no path for counts as no theme: the editor ends up empty and
    // read-only, and m_editedThemeName is cleared.
    const bool known = !themeName.isEmpty() && !MindMapThemeFactory::themePath(themeName).isEmpty();
    if (!known || MindMapThemeFactory::isBuiltIn(themeName)) {
        // Without a selected theme nothing can be edited or saved.
        m_btnRemove->setIconEnabled(false);
        m_btnApply->setEnabled(false);
        m_codeEditor->setReadOnly(true);
    } else {
        m_btnRemove->setIconEnabled(true);
        m_codeEditor->setReadOnly(false);
    }
    // The file's own text, also when it is not a valid theme: the registry
    // draws such a file in the default theme, but its text is the user's.
    const QString path = known ? MindMapThemeFactory::themePath(themeName) : QString();
    const QString fileText = path.isEmpty() ? QString() : FileUtils::readFileToString(path, nullptr, "UTF-8");
    m_codeEditor->setPlainText(fileText);
    // The file's text as the editor gives it back (line ends, blanks), to
    // tell edits from it.
    m_loadedText = m_codeEditor->toPlainText();
    const auto edits = m_unappliedEdits.constFind(themeName);
    if (known && edits != m_unappliedEdits.constEnd()) {
        // m_loadedText was taken from the file's text before this, so the restored text still
        // differs from it and goes on counting as unapplied.
        m_codeEditor->setPlainText(edits.value());
        showWarning(m_labelMessage, tr("This theme has changes that were not applied yet."));
    }
    // Set last, once the editor holds this theme's text. The empty name for an unknown theme makes
    // the next keepUnappliedEdits return at once.
    m_editedThemeName = known ? themeName : QString();
}

void MindMapThemeCustomiseDialog::keepUnappliedEdits()
{
    if (m_editedThemeName.isEmpty() || MindMapThemeFactory::isBuiltIn(m_editedThemeName))
        return;
    const QString text = m_codeEditor->toPlainText();
    // Compares texts and does not ask whether something was typed: a letter typed and deleted
    // again leaves the text equal to the baseline, and the entry is dropped.
    if (text != m_loadedText)
        m_unappliedEdits.insert(m_editedThemeName, text);
    else
        m_unappliedEdits.remove(m_editedThemeName);
}

// Edits live in two places, the hash and the editor. If m_editedThemeName stayed set, the next
// load would put the editor's old text back into the hash through keepUnappliedEdits.
void MindMapThemeCustomiseDialog::forgetUnappliedEdits(const QString &themeName)
{
    m_unappliedEdits.remove(themeName);
    // The editor's text is no edit of that theme any longer.
    if (m_editedThemeName == themeName)
        m_editedThemeName.clear();
}

// The hash is brought up to date when a theme is loaded, so for the theme now in the editor it can
// be behind. That theme is judged by the live text, the others by the hash.
bool MindMapThemeCustomiseDialog::hasUnappliedEdits(const QString &themeName) const
{
    if (themeName == m_editedThemeName && !MindMapThemeFactory::isBuiltIn(themeName))
        return m_codeEditor->toPlainText() != m_loadedText;
    return m_unappliedEdits.contains(themeName);
}

void MindMapThemeCustomiseDialog::onCodeEditorTextChanged()
{
    // Goes by the list's selection and not by m_editedThemeName. This also runs when a load sets
    // the text, so the list must have the new selection before the load starts.
    const QString name = m_scrollArea->selectedThemeName();
    if (!name.isEmpty() && !MindMapThemeFactory::isBuiltIn(name))
        m_btnApply->setEnabled(true);
}

// Saves the editor's text under the name selected in the list, so the two must belong together
// when this is called. A refused or failed save leaves the editor's text and the stored edits as
// they are.
bool MindMapThemeCustomiseDialog::saveCurrentTheme()
{
    const QString name = m_scrollArea->selectedThemeName();
    if (name.isEmpty() || MindMapThemeFactory::isBuiltIn(name))
        return false;
    const QString text = m_codeEditor->toPlainText();
    QString problem = MindMapThemeNames::jsonProblem(text);
    // Runs only on text that parsed as an object, because the range check does not report broken
    // JSON itself.
    if (problem.isEmpty())
        problem = MindMapThemeNames::rangeProblem(text);
    if (!problem.isEmpty()) {
        QtLog::warning() << "MindMapThemeCustomiseDialog::saveCurrentTheme - not saved, theme=" << name
                         << ", problem=" << problem;
        showError(m_labelMessage, problem + QLatin1Char(' ') + tr("The theme was not saved."));
        return false;
    }
    if (!MindMapThemeFactory::saveCustomThemeContent(name, text)) {
        QtLog::warning() << "MindMapThemeCustomiseDialog::saveCurrentTheme - write failed, theme=" << name;
        showError(m_labelMessage, tr("The theme could not be saved to \"%1\".")
                                      .arg(MindMapThemeFactory::customThemePath(name)));
        return false;
    }
    m_labelMessage->hide();
    m_unappliedEdits.remove(name);
    // The saved text becomes the new baseline, so hasUnappliedEdits turns false without a reload
    // and the cursor stays where it is.
    if (name == m_editedThemeName)
        m_loadedText = text;
    // The reload must come before the signal, so that a receiver asking the factory for this theme
    // finds the new content.
    m_factory->reload();
    emit SignalBus::get()->mindMapThemeContentChanged(name);
    return true;
}

void MindMapThemeCustomiseDialog::onBtnApplyClicked()
{
    // After a refused save the button stays enabled, so the user can correct the text and try
    // again.
    if (saveCurrentTheme())
        m_btnApply->setEnabled(false);
}

void MindMapThemeCustomiseDialog::ensureSelectedVisible()
{
    m_scrollArea->ensureSelectedVisible();
}

void MindMapThemeCustomiseDialog::setThemeName(const QString &themeName)
{
    m_scrollArea->selectTheme(themeName);
    // Loading again would reset the cursor and the undo history, as setPlainText does, so it is
    // skipped for the theme already shown. It is also skipped when the list did not take the
    // selection, which keeps the editor and the list on the same theme.
    if (themeName != m_editedThemeName && m_scrollArea->selectedThemeName() == themeName)
        loadThemeToCodeEditor(themeName);
}

// Selects before loading: setting the text fires onCodeEditorTextChanged, which looks at the list.
// With a custom theme still selected there, loading a built-in one would switch Apply on.
void MindMapThemeCustomiseDialog::onMindMapThemeThumbnailSelected(const QString &themeName)
{
    m_scrollArea->selectTheme(themeName);
    loadThemeToCodeEditor(themeName);
}

// Sends the request over the bus as an ordinary selection. The dialog receives its own signal in
// onMindMapThemeThumbnailSelected, and that slot does the loading.
void MindMapThemeCustomiseDialog::doEditMindMapTheme(const QString &themeName)
{
    emit SignalBus::get()->mindMapThemeThumbnailSelected(themeName);
}

void MindMapThemeCustomiseDialog::closeEvent(QCloseEvent *event)
{
    // Ignoring the event stops Qt from closing the dialog. It is hidden instead, so the editor's
    // text and the stored edits stay in memory.
    event->ignore();
    hide();
}

bool MindMapThemeCustomiseDialog::doBeforeAccepted()
{
    return false;
}

// This slot and the four after it differ only in the command they pass on; the target is the theme
// editor in each case.
void MindMapThemeCustomiseDialog::onUndoMenuSelected()
{
    FocusedEditorCommands::run("MindMapThemeCustomiseDialog", FocusedEditorCommands::Undo, m_codeEditor);
}

void MindMapThemeCustomiseDialog::onRedoMenuSelected()
{
    FocusedEditorCommands::run("MindMapThemeCustomiseDialog", FocusedEditorCommands::Redo, m_codeEditor);
}

void MindMapThemeCustomiseDialog::onCutMenuSelected()
{
    FocusedEditorCommands::run("MindMapThemeCustomiseDialog", FocusedEditorCommands::Cut, m_codeEditor);
}

void MindMapThemeCustomiseDialog::onCopyMenuSelected()
{
    FocusedEditorCommands::run("MindMapThemeCustomiseDialog", FocusedEditorCommands::Copy, m_codeEditor);
}

void MindMapThemeCustomiseDialog::onPasteMenuSelected()
{
    FocusedEditorCommands::run("MindMapThemeCustomiseDialog", FocusedEditorCommands::Paste, m_codeEditor);
}

void MindMapThemeCustomiseDialog::applyCurrentAppearance()
{
    // Stands before the check for an appearance, so the editor's colours are refreshed even when
    // there is none.
    applyPreviewCodeEditorTheme(*m_repo, m_highlighter);
    Appearance *appearance = Appearance::current();
    if (!appearance)
        return;
    m_scrollArea->contentsWidget()->setBackgroundColor(appearance->background);
    m_scrollArea->update();
    m_leftPanel->setTopBorderColor(appearance->separatorColor);
    m_rightPanel->setTopBorderColor(appearance->separatorColor);
    m_toolbar->setBottomBorderColor(appearance->separatorColor);
    const QColor title = appearance->background;
    // redF and its siblings give each channel as a fraction of 255: a channel of 51 is passed as
    // 0.2.
    MacUtils::changeTitleBarColor(this, title.redF(), title.greenF(), title.blueF());
    for (SvgButton *button : {m_btnDuplicate, m_btnRemove, m_btnNew}) {
        // Comes before the colours below, so that those win over whatever the button sets for the
        // normal, hovered and disabled states.
        button->applyCurrentAppearance();
        button->setSvgColorNormal(appearance->foreground);
        button->setSvgColorHovered(appearance->foregroundSelectedFocused);
        button->setSvgColorDisabled(appearance->foregroundDisabled);
    }
}

// buildForm leaves these texts out, so this must run once at construction as well as after each
// language change.
void MindMapThemeCustomiseDialog::applyCurrentLanguage()
{
    m_btnDuplicate->setToolTip(tr("Duplicate"));
    m_btnRemove->setToolTip(tr("Remove"));
    m_btnNew->setToolTip(tr("New"));
    m_btnApply->setText(tr("Apply"));
}
