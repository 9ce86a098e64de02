/*
 * Lets a colour scheme be edited as JSON text and turns the result into a file, a registered
 * scheme and the current preference. saveAppearance() makes its checks first, writes the file next
 * and touches the shared state last, so a refused or failed save leaves the registry and the
 * preferences as they were. The editor text is coloured by a highlighter whose theme is picked by
 * whether the appearance is dark. Edit commands come from the application menu over SignalBus and
 * act only while the editor has the focus.
 */
#include "app/appearanceedit/AppearanceEditDialog.h"
#include "ui_AppearanceEditDialog.h"

#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "core/text/SyntaxRepo.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"
#include "utils/platform/MacUtils.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/SyntaxHighlighter>
#include <KSyntaxHighlighting/Theme>

#include <QDir>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPushButton>
#include <QTimer>

int AppearanceEditDialog::s_rehighlightDelayMs = AppearanceEditDialog::REHIGHLIGHT_DELAY_MS;

void AppearanceEditDialog::setRehighlightDelay(int delayMs)
{
    s_rehighlightDelayMs = delayMs;
}

AppearanceEditDialog::AppearanceEditDialog(const QString &appearanceName, const QString &appearanceJson,
                                           QWidget *parent)
    : CustomDialog(parent)
    , m_ui(new Ui::AppearanceEditDialog)
    , m_repository(SyntaxRepo::get()->repo())
{
    m_ui->setupUi(this);
    m_ui->toolbar->setBottomBorderWidth(1.0);
    m_ui->msgPanal->hide();
    m_ui->labelMsg->hide();
    m_ui->lineEditName->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->lineEditName->setText(appearanceName);

    // The highlighter becomes a child of the document and is deleted with it, which is why the
    // destructor leaves it alone.
    m_highlighter = new KSyntaxHighlighting::SyntaxHighlighter(m_ui->codeEditor->document());
    m_highlighter->setDefinition(m_repository->definitionForName(QStringLiteral("JSON")));
    // The theme first: the text is highlighted as soon as it is set.
    applyCurrentAppearance();
    applyCurrentLanguage();
    m_ui->codeEditor->setPlainText(appearanceJson);

    PreferencesData *prefs = PreferencesData::get();
    connect(prefs, &PreferencesData::currentAppearanceChanged, this, &AppearanceEditDialog::applyCurrentAppearance);
    connect(prefs, &PreferencesData::generalLanguageChanged, this, &AppearanceEditDialog::applyCurrentLanguage);
    QPushButton *btnApply = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    // Editing the text makes Apply available again after a successful save has disabled it.
    connect(m_ui->codeEditor, &QPlainTextEdit::textChanged, m_ui->codeEditor, [btnApply] { btnApply->setEnabled(true); });
    connect(btnApply, &QPushButton::clicked, this, &AppearanceEditDialog::onBtnApplyClicked);
    SignalBus *bus = SignalBus::get();
    // The bus tells every connected listener about a menu command, so each of these slots must
    // check that the focus is in this editor.
    connect(bus, &SignalBus::undoMenuSelected, this, &AppearanceEditDialog::onUndoMenuSelected);
    connect(bus, &SignalBus::redoMenuSelected, this, &AppearanceEditDialog::onRedoMenuSelected);
    connect(bus, &SignalBus::cutMenuSelected, this, &AppearanceEditDialog::onCutMenuSelected);
    connect(bus, &SignalBus::copyMenuSelected, this, &AppearanceEditDialog::onCopyMenuSelected);
    connect(bus, &SignalBus::pasteMenuSelected, this, &AppearanceEditDialog::onPasteMenuSelected);

    adjustButtonsWidthAndStyle(m_ui->buttonBox->buttons());

    // Passing the dialog as context drops the call if it is destroyed before the delay ends.
    QTimer::singleShot(s_rehighlightDelayMs, this, [this] { m_highlighter->rehighlight(); });
}

AppearanceEditDialog::~AppearanceEditDialog()
{
    delete m_ui;
}

// The button labelled Apply is the standard Ok button and has the accept role, so its press also
// asks to accept. Refusing keeps the dialog open after a save.
bool AppearanceEditDialog::doBeforeAccepted()
{
    return false;
}

void AppearanceEditDialog::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    const QColor background = appearance->background;
    MacUtils::changeTitleBarColor(this, background.redF(), background.greenF(), background.blueF());
    m_highlighter->setTheme(m_repository->defaultTheme(appearance->isDark()
                                                           ? KSyntaxHighlighting::Repository::DarkTheme
                                                           : KSyntaxHighlighting::Repository::LightTheme));
    m_ui->toolbar->setBottomBorderColor(appearance->separatorColor);
}

void AppearanceEditDialog::applyCurrentLanguage()
{
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Apply"));
}

void AppearanceEditDialog::onBtnApplyClicked()
{
    saveAppearance();
}

// Gives the reason as translated text for the user. "Dusk" and "my.theme" pass; a name of blanks,
// ".theme" and "a/b" are refused.
QString AppearanceEditDialog::appearanceNameProblem(const QString &name)
{
    // The name is the file name of the scheme inside the appearance folder.
    if (name.trimmed().isEmpty())
        return tr("Please enter an appearance name");
    // A slash would make the path point into another folder, as "../x" does, and a leading dot
    // would make a hidden file on Unix-like systems.
    if (name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return tr("'%1' cannot be used as an appearance name: it must not begin with a dot "
                  "nor contain a slash or a backslash")
            .arg(name);
    return QString();
}

void AppearanceEditDialog::showSaveError(const QString &text)
{
    showError(m_ui->labelMsg, text);
    m_ui->msgPanal->show();
}

bool AppearanceEditDialog::saveAppearance()
{
    const QString name = m_ui->lineEditName->text();
    const QString json = m_ui->codeEditor->toPlainText();

    // The name is looked up first so that get() is called just for a registered one. A built-in
    // scheme may not be replaced; a user scheme of the same name may, and is updated further down.
    if (Appearance::names().contains(name) && Appearance::get(name)->isBuiltIn()) {
        showSaveError(tr("'%1' is a system appearance, please choose a new appearance name").arg(name));
        return false;
    }
    const QString nameProblem = appearanceNameProblem(name);
    if (!nameProblem.isEmpty()) {
        showSaveError(nameProblem);
        return false;
    }
    // The parsed document is thrown away: this tests the syntax, and the text is stored as typed,
    // with its layout. Which keys a scheme needs is not checked here.
    QJsonParseError parseError;
    QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        showSaveError(parseError.errorString());
        return false;
    }

    const QString path = QDir(PathUtils::customAppearanceDir()).filePath(name + QStringLiteral(".json"));
    if (!FileUtils::writeStringToFile(path, json)) {
        // Nothing is registered or selected: a scheme that is not on the disk
        // would be gone at the next start.
        QtLog::warning() << "AppearanceEditDialog::saveAppearance - failed to write appearance file: " << path;
        showSaveError(tr("The appearance could not be saved to \"%1\".").arg(QDir::toNativeSeparators(path)));
        return false;
    }

    // The file has been written at this point. An error left from an earlier try is removed, and
    // Apply stays off until the text changes.
    m_ui->msgPanal->hide();
    m_ui->labelMsg->hide();
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);

    // An already registered scheme gets the new JSON in place instead of a second entry under the
    // same name.
    if (Appearance::names().contains(name)) {
        Appearance::get(name)->setJsonStr(json);
    } else {
        Appearance::add(name, Appearance::fromJsonStr(json));
    }
    SignalBus *bus = SignalBus::get();
    // The scheme has to be registered before the preference names it. The backup is asked for
    // last, when file and preference are both in place.
    emit bus->appearanceModified(name);
    PreferencesData::get()->setGeneralAppearance(name, true);
    emit bus->backupRequested();
    return true;
}

// Undo meant for another field, such as the name, must not change the JSON text, hence the focus
// check.
void AppearanceEditDialog::onUndoMenuSelected()
{
    const bool focused = m_ui->codeEditor->hasFocus();
    QtLog::debug() << "AppearanceEditDialog::onUndoMenuSelected " << "- hasFocus=" << (focused ? "true" : "false");
    if (focused)
        m_ui->codeEditor->undo();
}

void AppearanceEditDialog::onRedoMenuSelected()
{
    const bool focused = m_ui->codeEditor->hasFocus();
    QtLog::debug() << "AppearanceEditDialog::onRedoMenuSelected " << "- hasFocus=" << (focused ? "true" : "false");
    if (focused)
        m_ui->codeEditor->redo();
}

void AppearanceEditDialog::onCutMenuSelected()
{
    const bool focused = m_ui->codeEditor->hasFocus();
    QtLog::debug() << "AppearanceEditDialog::onCutMenuSelected " << "- hasFocus=" << (focused ? "true" : "false");
    if (focused)
        m_ui->codeEditor->cut();
}

void AppearanceEditDialog::onCopyMenuSelected()
{
    const bool focused = m_ui->codeEditor->hasFocus();
    QtLog::debug() << "AppearanceEditDialog::onCopyMenuSelected " << "- hasFocus=" << (focused ? "true" : "false");
    if (focused)
        m_ui->codeEditor->copy();
}

void AppearanceEditDialog::onPasteMenuSelected()
{
    const bool focused = m_ui->codeEditor->hasFocus();
    QtLog::debug() << "AppearanceEditDialog::onPasteMenuSelected " << "- hasFocus=" << (focused ? "true" : "false");
    // Beyond the focus, the clipboard must hold something the editor can take.
    if (focused && m_ui->codeEditor->canPaste())
        m_ui->codeEditor->paste();
}
