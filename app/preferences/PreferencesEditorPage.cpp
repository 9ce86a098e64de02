/*
 * Connects the editor controls to PreferencesData in both directions. The constructor adds the
 * rows, fill() selects the stored values, and only then are the controls connected, so that a
 * later choice is written straight to the preferences. Rows carry a value apart from their text:
 * the value is what gets stored, while the text can change with the language. The font list
 * differs from the other lists in that it is rebuilt on each fill, because its first row depends
 * on the current font.
 */
#include "app/preferences/PreferencesEditorPage.h"
#include "ui_PreferencesEditorPage.h"

#include "app/widgets/fontdialog/CustomFontDialog.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QFont>
#include <QPushButton>

namespace {

// Families listed after the built-in editor fonts, whether installed or not.
const char *const EDITOR_PAGE_SYSTEM_FONTS[] = {"Menlo", "Mono", "Courier New", "Helvetica Neue", "Monaco", "Courier"};

} // namespace

PreferencesEditorPage::PreferencesEditorPage(QWidget *parent)
    : PreferencesPage(parent)
    , ui(new Ui::PreferencesEditorPage)
    , m_preferences(PreferencesData::get())
{
    ui->setupUi(this);

    for (CustomComboBox *combo : {ui->comboFont, ui->comboTextSize, ui->comboLineLength, ui->comboFocusMode,
                                  ui->comboKeyboardSound})
        combo->setUsingIcon(false);
    preparePushButton(ui->btnBrowseFont);

    // Rows have to exist before fill() can select one by its value. The fixed rows are added here
    // once, whereas fill() builds the font rows afresh.
    updateFontsCombo();
    addFixedItems();
    fill();

    // A negative index names no row, so nothing is stored for it; the other combo boxes follow the
    // same rule. What is stored is the row's value, so choosing "Duospaced" writes the font family
    // and not that label.
    connect(ui->comboFont, &CustomComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_preferences->setEditorFont(ui->comboFont->model()->itemValueOfIndex(index).toString(), true);
    });
    connect(ui->btnBrowseFont, &QPushButton::clicked, this, &PreferencesEditorPage::onBtnBrowseFontClicked);
    connect(ui->comboTextSize, &CustomComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_preferences->setEditorTextSize(ui->comboTextSize->model()->itemValueOfIndex(index).toInt(), true);
    });
    connect(ui->comboLineLength, &CustomComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_preferences->setEditorLineLength(ui->comboLineLength->model()->itemValueOfIndex(index).toInt(), true);
    });
    connect(ui->checkboxShowLineNumber, &CustomCheckBox::pressed, this,
            [this](bool checked) { m_preferences->setEditorShowLineNumber(checked, true); });
    connect(ui->comboFocusMode, &CustomComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_preferences->setEditorFocusMode(ui->comboFocusMode->model()->itemValueOfIndex(index).toString(), true);
    });
    connect(ui->checkBoxHighlightCurrentLine, &CustomCheckBox::pressed, this,
            [this](bool checked) { m_preferences->setEditorHighlightCurrentLine(checked, true); });
    connect(ui->comboKeyboardSound, &CustomComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_preferences->setEditorKeyboardSound(
                ui->comboKeyboardSound->model()->itemValueOfIndex(index).toString(), true);
    });
}

PreferencesEditorPage::~PreferencesEditorPage()
{
    delete ui;
}

// Builds the list by adding families in order of priority and skipping those already taken. With
// "Menlo" as the current font the result is Menlo, Duospaced, Monospaced, Mono, Courier New,
// Helvetica Neue, Monaco, Courier: eight entries, as the second Menlo is dropped. A current font
// outside the known ones gives nine. Having the current font in the list guarantees that
// updateFontsCombo() finds a row to select.
QList<QPair<QString, QString>> PreferencesEditorPage::fontChoices(const QString &currentFont)
{
    QList<QPair<QString, QString>> choices;
    QStringList families;
    // The first entry for a family wins, which keeps the current font on top. The comparison is
    // case-sensitive, so names that differ only in case count as two families.
    const auto add = [&](const QString &text, const QString &family) {
        if (families.contains(family))
            return;
        families << family;
        choices.append({text, family});
    };
    const auto displayName = [](const QString &family) {
        if (family == PreferencesData::EDITOR_FONT_IA_WRITER_DUOSPACE)
            return QStringLiteral("Duospaced");
        if (family == PreferencesData::EDITOR_FONT_IBM_PLEX_MONO)
            return QStringLiteral("Monospaced");
        return family;
    };
    for (const QString &family :
         {currentFont, PreferencesData::EDITOR_FONT_IA_WRITER_DUOSPACE, PreferencesData::EDITOR_FONT_IBM_PLEX_MONO})
        add(displayName(family), family);
    for (const char *family : EDITOR_PAGE_SYSTEM_FONTS)
        add(QLatin1String(family), QLatin1String(family));
    return choices;
}

// Rebuilds the rows from the stored font, so call it after the preference has changed, not before.
// Picking a row in the combo box does not reorder the list; the chosen family moves to the top at
// the next rebuild.
void PreferencesEditorPage::updateFontsCombo()
{
    CustomListModel *model = ui->comboFont->model();
    model->clearItems();
    for (const auto &choice : fontChoices(m_preferences->editorFont()))
        model->addItem(choice.first, choice.second, QString());
    selectItemByValue(ui->comboFont, m_preferences->editorFont(), true);
}

// Appends without clearing, so a second call would double the rows. Focus modes and sounds start
// with empty texts, which setItemTexts() fills in by row number; the order of the values here and
// of the texts there must therefore stay the same.
void PreferencesEditorPage::addFixedItems()
{
    for (int size : PreferencesData::editorTextSizes())
        ui->comboTextSize->model()->addItem(QString::number(size), size, QString());
    for (int length : PreferencesData::editorLineLengths())
        ui->comboLineLength->model()->addItem(QString::number(length), length, QString());
    for (const QString &mode : {PreferencesData::EDITOR_FOCUS_MODE_SENTENCE, PreferencesData::EDITOR_FOCUS_MODE_PARAGRAPH,
                                PreferencesData::EDITOR_FOCUS_MODE_TYPEWRITER, PreferencesData::EDITOR_FOCUS_MODE_OFF})
        ui->comboFocusMode->model()->addItem(QString(), mode, QString());
    for (const QString &sound :
         {PreferencesData::EDITOR_KBD_SOUND_NORMAL_KEY_PRESS, PreferencesData::EDITOR_KBD_SOUND_1986_MECH_TYPEWRITER,
          PreferencesData::EDITOR_KBD_SOUND_1991_MECH_TYPEWRITER,
          PreferencesData::EDITOR_KBD_SOUND_TYPEWRITER_SHORT_PRESS, PreferencesData::EDITOR_KBD_SOUND_OFF})
        ui->comboKeyboardSound->model()->addItem(QString(), sound, QString());
    setItemTexts();
}

void PreferencesEditorPage::setItemTexts()
{
    ui->checkboxShowLineNumber->setText(tr("Show line numbers"));
    ui->checkBoxHighlightCurrentLine->setText(tr("Highlight current line"));

    // Texts are matched to rows by position: row 2 holds the typewriter mode and gets the third
    // text. Inserting a mode in one list alone would label the following rows wrongly without any
    // error. The loop stops at the shorter of the two lists.
    const QStringList focusModes = {tr("Sentence"), tr("Paragraph"), tr("Typewriter"), tr("Off")};
    for (int row = 0; row < focusModes.size() && row < ui->comboFocusMode->model()->count(); ++row)
        ui->comboFocusMode->model()->setItemText(row, focusModes.at(row));

    const QStringList sounds = {tr("Normal Key Press"), tr("1986 Mechanical Typewriter"),
                                tr("1991 Mechanical Typewriter"), tr("Typewriter Short Key Press"), tr("Off")};
    for (int row = 0; row < sounds.size() && row < ui->comboKeyboardSound->model()->count(); ++row)
        ui->comboKeyboardSound->model()->setItemText(row, sounds.at(row));

    // The two built-in fonts keep their display names in every language.
    CustomListModel *fonts = ui->comboFont->model();
    // Fonts are found by value because their rows move. With "Menlo" as the current font the
    // duospaced family is in row 1, but it is in row 0 when it is the current font itself.
    for (int row = 0; row < fonts->count(); ++row) {
        const QString family = fonts->itemValueOfIndex(row).toString();
        if (family == PreferencesData::EDITOR_FONT_IA_WRITER_DUOSPACE)
            fonts->setItemText(row, QStringLiteral("Duospaced"));
        else if (family == PreferencesData::EDITOR_FONT_IBM_PLEX_MONO)
            fonts->setItemText(row, QStringLiteral("Monospaced"));
    }
}

// Reads the preferences anew and may run at any time after the fixed rows exist; the dialog calls
// it again after a restore.
void PreferencesEditorPage::fill()
{
    updateFontsCombo();
    selectItemByValue(ui->comboTextSize, m_preferences->editorTextSize(), true);
    selectItemByValue(ui->comboLineLength, m_preferences->editorLineLength(), true);
    ui->checkboxShowLineNumber->setChecked(m_preferences->editorShowLineNumber());
    selectItemByValue(ui->comboFocusMode, m_preferences->editorFocusMode(), true);
    ui->checkBoxHighlightCurrentLine->setChecked(m_preferences->editorHighlightCurrentLine());
    selectItemByValue(ui->comboKeyboardSound, m_preferences->editorKeyboardSound(), true);
}

void PreferencesEditorPage::applyCurrentAppearance()
{
    ui->btnBrowseFont->setFixedHeight(24);
}

// The generated code knows nothing of rows added at run time, so their texts are set again here.
// Selection and values stay as they are.
void PreferencesEditorPage::applyCurrentLanguage()
{
    ui->retranslateUi(this);
    setItemTexts();
}

void PreferencesEditorPage::onBtnBrowseFontClicked()
{
    const QFont font(m_preferences->editorFont(), m_preferences->editorTextSize());
    CustomFontDialog dialog(font, window());
    // The choice arrives by signal while the dialog is still running, and the result of
    // execDialog() is not used. Only the family is stored; the text size merely sets up the font
    // the dialog opens with. The list is rebuilt because the new family may not have a row yet.
    connect(&dialog, &CustomFontDialog::fontFamilySelected, this, [this](const QString &fontFamily) {
        m_preferences->setEditorFont(fontFamily, true);
        updateFontsCombo();
    });
    ModalCallProvider::get()->execDialog(dialog);
}
