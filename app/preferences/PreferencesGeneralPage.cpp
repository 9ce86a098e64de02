/*
 * Lets the user choose, edit and remove appearances and choose the interface language. Choices go
 * straight into PreferencesData, while editing is handed over through the SignalBus: the page
 * sends a name and its JSON text, and appearanceModified later brings back the name to select. The
 * appearance list is rebuilt by each fill(), but the language list is built once in the
 * constructor. In both lists row 0 is the automatic choice, which the language change relies on.
 * Removing an appearance touches the list, the preference, the registered appearances and the
 * file, in that order.
 */
#include "app/preferences/PreferencesGeneralPage.h"
#include "ui_PreferencesGeneralPage.h"

#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/svg/SvgUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// The lock marks rows that are not edited in place: the automatic choice and the built-in
// appearances.
const QString LOCK_ICON = QStringLiteral(":/icons/lock.svg");
const QString EDIT_ICON = QStringLiteral(":/icons/edit.svg");
const QString DELETE_ICON = QStringLiteral(":/icons/delete.svg");
const QString RELOAD_ICON = QStringLiteral(":/icons/reload.svg");

// A language with the country it is offered for. AnyCountry leaves the choice to QLocale, which
// makes German "de_DE"; Chinese is listed with two countries because "zh_CN" and "zh_TW" are
// separate choices.
struct GeneralPageLanguage
{
    QLocale::Language language;
    QLocale::Country country;
};

// The interface languages that can be offered, in list order; only those
// whose translations ship are.
const GeneralPageLanguage GENERAL_PAGE_LANGUAGES[] = {
    {QLocale::English, QLocale::AnyCountry},   {QLocale::Chinese, QLocale::China},
    {QLocale::Chinese, QLocale::Taiwan},       {QLocale::Danish, QLocale::AnyCountry},
    {QLocale::German, QLocale::AnyCountry},    {QLocale::Korean, QLocale::AnyCountry},
    {QLocale::Japanese, QLocale::AnyCountry},  {QLocale::French, QLocale::AnyCountry},
    {QLocale::Russian, QLocale::AnyCountry},   {QLocale::Hindi, QLocale::AnyCountry},
    {QLocale::Spanish, QLocale::AnyCountry},   {QLocale::Arabic, QLocale::AnyCountry},
    {QLocale::Malay, QLocale::AnyCountry},     {QLocale::Bengali, QLocale::AnyCountry},
    {QLocale::Portuguese, QLocale::AnyCountry}, {QLocale::Italian, QLocale::AnyCountry},
    {QLocale::Dutch, QLocale::AnyCountry},
};

// English is the language of the texts themselves; any other is offered
// only when its translation file ships ("quillory_de_DE.qm" or "quillory_de.qm").
bool generalPageLanguageShips(const QLocale &locale)
{
    if (locale.language() == QLocale::English)
        return true;
    const QDir translations = PathUtils::translationsDir();
    const QString name = locale.name();
    // Tries the full name first and then the language alone: for "zh_TW" these are
    // quillory_zh_TW.qm and quillory_zh.qm. A single quillory_zh.qm therefore makes both Chinese
    // entries available.
    for (const QString &code : {name, name.section(QLatin1Char('_'), 0, 0)}) {
        if (QFileInfo(translations.filePath(QStringLiteral("quillory_%1.qm").arg(code))).isFile())
            return true;
    }
    return false;
}

// Ignores case, so a stored value written with other capitals still counts as automatic.
bool isAutomaticLanguage(const QString &value)
{
    return value.compare(PreferencesData::AUTOMATIC, Qt::CaseInsensitive) == 0;
}

} // namespace

PreferencesGeneralPage::PreferencesGeneralPage(QWidget *parent)
    : PreferencesPage(parent)
    , ui(new Ui::PreferencesGeneralPage)
    , m_preferences(PreferencesData::get())
{
    ui->setupUi(this);

    ui->comboAppearance->setUsingIcon(true);
    ui->comboLanguage->setUsingIcon(false);
    preparePushButton(ui->btnReloadLanguage);
    ui->btnEditAppearance->setIconSize(22, 22);
    ui->btnEditAppearance->setSvgFilename(EDIT_ICON);
    ui->btnRemoveAppearance->setIconSize(22, 22);
    ui->btnRemoveAppearance->setSvgFilename(DELETE_ICON);

    // The languages must be in place before fill(), which selects one but does not add any.
    // Signals are connected after both, so loading the page does not run the handlers below.
    addLanguages();
    fill();

    connect(ui->comboAppearance, &CustomComboBox::currentIndexChanged, this,
            &PreferencesGeneralPage::onComboAppearanceCurrentIndexChanged);
    connect(ui->btnEditAppearance, &SvgWidget::mouseReleased, this,
            &PreferencesGeneralPage::onBtnEditAppearanceClicked);
    connect(ui->btnRemoveAppearance, &SvgWidget::mouseReleased, this,
            &PreferencesGeneralPage::onBtnRemoveAppearanceClicked);
    connect(ui->btnReloadLanguage, &QPushButton::clicked, this, &PreferencesGeneralPage::onBtnReloadLanguageClicked);
    connect(ui->comboLanguage, &CustomComboBox::currentIndexChanged, this,
            &PreferencesGeneralPage::onComboLanguageCurrentIndexChanged);
    connect(SignalBus::get(), &SignalBus::appearanceModified, this, &PreferencesGeneralPage::onAppearanceModified);
}

PreferencesGeneralPage::~PreferencesGeneralPage()
{
    delete ui;
}

// Appends without clearing, so it must run only once for each page. The list has at least two
// rows, Automatic and English, even when no translation file is found.
void PreferencesGeneralPage::addLanguages()
{
    CustomListModel *model = ui->comboLanguage->model();
    model->addItem(tr("Automatic"), PreferencesData::AUTOMATIC, QString());
    for (const GeneralPageLanguage &entry : GENERAL_PAGE_LANGUAGES) {
        const QLocale locale(entry.language, entry.country);
        if (!generalPageLanguageShips(locale))
            continue;
        // QLocale gives the native name of "en_US" as "American English", so plain "English" is
        // taken from languageToString() instead. The other languages appear under their own names,
        // such as "Deutsch" with the value "de_DE".
        const QString text = entry.language == QLocale::English ? QLocale::languageToString(QLocale::English)
                                                                 : locale.nativeLanguageName();
        model->addItem(text, locale.name(), QString());
        QtLog::debug() << "PreferencesGeneralPage::addLanguages - locale: " << locale.name();
    }
}

// Clears the appearance rows first, so it can be called repeatedly, as the dialog does after a
// restore. Rows that applyEditedAppearance() appended at the end then take the place that
// Appearance::names() gives them.
void PreferencesGeneralPage::fill()
{
    CustomListModel *model = ui->comboAppearance->model();
    model->clearItems();
    model->addItem(tr("Automatic"), PreferencesData::AUTOMATIC, LOCK_ICON);
    for (const QString &name : Appearance::names()) {
        const Appearance *appearance = Appearance::get(name);
        // An appearance that cannot be found gets the edit icon, like a custom one; the null test
        // comes first because get() may return null.
        model->addItem(name, name, appearance && appearance->isBuiltIn() ? LOCK_ICON : EDIT_ICON);
    }
    selectItemByValue(ui->comboAppearance, m_preferences->generalAppearance(), true);
    showRemoveButtonFor(m_preferences->generalAppearance());

    selectItemByValue(ui->comboLanguage, m_preferences->generalLanguage(), true);
    showReloadButtonFor(m_preferences->generalLanguage());
}

void PreferencesGeneralPage::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    // The casts give the braced list one element type, so that both buttons can be handled in one
    // loop.
    for (SvgWidget *button : {static_cast<SvgWidget *>(ui->btnEditAppearance),
                              static_cast<SvgWidget *>(ui->btnRemoveAppearance)}) {
        button->setSvgColorNormal(appearance->foreground);
        button->setSvgColorHovered(appearance->foregroundSelectedFocused);
        button->setSvgColorDisabled(appearance->foregroundDisabled);
    }
    // The colour is written into the SVG before it becomes an icon, so the icon has to be made
    // again whenever the appearance changes.
    ui->btnReloadLanguage->setIcon(SvgUtils::toIcon(SvgUtils::svgContent(RELOAD_ICON, appearance->buttonForeground)));
}

void PreferencesGeneralPage::applyCurrentLanguage()
{
    ui->retranslateUi(this);
    for (CustomComboBox *combo : {ui->comboAppearance, ui->comboLanguage}) {
        CustomListModel *model = combo->model();
        // Rows added in code are not reached by retranslateUi(). Only row 0 has a translated text;
        // appearance names and native language names stay the same in every language. Checking the
        // value keeps another first row from being renamed.
        if (model->count() > 0 && model->itemValueOfIndex(0).toString() == PreferencesData::AUTOMATIC)
            model->setItemText(0, tr("Automatic"));
    }
    ui->btnReloadLanguage->setToolTip(tr("When you change your system language, click this button to reload."));
}

// Hides the button only for an appearance that is found and built in. A name without an appearance
// leaves it visible, and onBtnRemoveAppearanceClicked() then returns without doing anything if the
// name is not registered.
void PreferencesGeneralPage::showRemoveButtonFor(const QString &appearanceName)
{
    const Appearance *appearance = Appearance::get(appearanceName);
    ui->btnRemoveAppearance->setVisible(!(appearance && appearance->isBuiltIn()));
}

void PreferencesGeneralPage::showReloadButtonFor(const QString &language)
{
    ui->btnReloadLanguage->setVisible(isAutomaticLanguage(language));
}

// Also called directly by onBtnRemoveAppearanceClicked(), so it must not depend on having been
// started by the combo box.
void PreferencesGeneralPage::onComboAppearanceCurrentIndexChanged(int currentIndex)
{
    if (currentIndex < 0)
        return;
    const QString value = ui->comboAppearance->model()->itemValueOfIndex(currentIndex).toString();
    m_preferences->setGeneralAppearance(value, true);
    showRemoveButtonFor(value);
}

void PreferencesGeneralPage::onBtnEditAppearanceClicked()
{
    const QString name = ui->comboAppearance->currentItem().itemValue().toString();
    const Appearance *appearance = Appearance::get(name);
    if (!appearance)
        return;
    // A built-in appearance is edited as a new one: "Night" would be proposed as "Night (Copy)"
    // with the JSON text of "Night". A custom appearance keeps its name, so the edit applies to
    // itself.
    const QString proposedName = appearance->isBuiltIn() ? name + QStringLiteral(" (Copy)") : name;
    emit SignalBus::get()->showAppearanceEditDialog(proposedName, appearance->jsonStr());
}

void PreferencesGeneralPage::onAppearanceModified(const QString &name)
{
    applyEditedAppearance(name);
}

void PreferencesGeneralPage::applyEditedAppearance(const QString &name)
{
    CustomListModel *model = ui->comboAppearance->model();
    // A changed appearance already has its row; only a new name, such as that of a copy, needs
    // one. Without the test, repeated edits would list the same name several times.
    if (model->indexOfItemValue(name) < 0)
        model->addItem(name, name, EDIT_ICON);
    selectItemByValue(ui->comboAppearance, name, false);
    showRemoveButtonFor(name);
}

// Works on the selected row and asks before changing anything. The row goes first, then the
// preference leaves the name, then the appearance is unregistered and last its file is deleted.
// Keep that order: each step relies on the name no longer being used by the one before.
void PreferencesGeneralPage::onBtnRemoveAppearanceClicked()
{
    const QString name = ui->comboAppearance->currentItem().itemValue().toString();
    if (!Appearance::contains(name))
        return;

    const Appearance *appearance = Appearance::get(name);
    // Checked here as well as through the hidden button, so that a click on a built-in appearance
    // ends in a message and not in a removal.
    if (appearance && appearance->isBuiltIn()) {
        QMessageBox box(QMessageBox::Information, QString(),
                        tr("The system theme \"<em>%1</em>\" cannot be removed.").arg(name.toHtmlEscaped()),
                        QMessageBox::Ok, this);
        box.setDefaultButton(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(tr("OK"));
        Appearance::fixPushButtons(box.buttons());
        ModalCallProvider::get()->execMessageBox(box);
        return;
    }

    // The name is escaped because the message is rich text; a name containing "<" or "&" would
    // otherwise be read as markup.
    QMessageBox box(QMessageBox::Warning, QString(),
                    tr("Are you sure you want to remove the custom theme \"<em>%1</em>\"?").arg(name.toHtmlEscaped()),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText(tr("Remove"));
    box.button(QMessageBox::Cancel)->setText(tr("Cancel"));
    Appearance::fixPushButtons(box.buttons());
    ModalCallProvider::get()->execMessageBox(box);
    // Any way out other than the Remove button leaves everything unchanged. Cancel is the default,
    // so pressing Enter at once does not remove anything.
    if (box.clickedButton() != box.button(QMessageBox::Ok))
        return;

    CustomListModel *model = ui->comboAppearance->model();
    // The row must be looked up before the removal, since the name cannot be found afterwards.
    // Removing row 4 selects row 3; the lower limit of 0 keeps the index valid when there is no
    // row before it.
    const int row = model->indexOfItemValue(name);
    model->removeByItemValue(name);
    const int previousRow = qMax(0, row - 1);
    ui->comboAppearance->setCurrentIndex(previousRow, true);
    // Removing the current row already moved the list to its first row; the
    // preference must still leave the removed appearance.
    if (m_preferences->generalAppearance() == name)
        onComboAppearanceCurrentIndexChanged(ui->comboAppearance->currentIndex());
    // Comes after the preference has moved to another row, so that the stored name does not refer
    // to an appearance that is already gone.
    Appearance::remove(name);

    const QDir folder(PathUtils::customAppearanceDir());
    const QString path = folder.absoluteFilePath(name + QStringLiteral(".json"));
    // The name came from a file of this folder; never reach outside it.
    if (QFileInfo(path).absolutePath() != folder.absolutePath()) {
        QtLog::warning() << "PreferencesDialog::onBtnRemoveAppearanceClicked - refused to remove file: " << path;
        return;
    }
    // The backup is requested only when the file has really been deleted; a failure is logged and
    // the user gets no message.
    if (QFile::remove(path)) {
        QtLog::debug() << "PreferencesDialog::onBtnRemoveAppearanceClicked - removed file: " << path;
        emit SignalBus::get()->backupRequested();
    } else {
        QtLog::debug() << "PreferencesDialog::onBtnRemoveAppearanceClicked - failed to remove file: " << path;
    }
}

// The button is updated before the preference is written. Stored values are locale names such as
// "de_DE" or the automatic value, never the displayed text.
void PreferencesGeneralPage::onComboLanguageCurrentIndexChanged(int currentIndex)
{
    if (currentIndex < 0)
        return;
    const QString value = ui->comboLanguage->model()->itemValueOfIndex(currentIndex).toString();
    showReloadButtonFor(value);
    m_preferences->setGeneralLanguage(value, true);
}

// Stores the automatic value again although it is already selected, which is how the page asks for
// the language to be determined anew. With a fixed language there is nothing to reload, so the
// button just disappears.
void PreferencesGeneralPage::onBtnReloadLanguageClicked()
{
    const QString value = ui->comboLanguage->currentItem().itemValue().toString();
    if (isAutomaticLanguage(value))
        m_preferences->setGeneralLanguage(value, true);
    else
        ui->btnReloadLanguage->hide();
}
