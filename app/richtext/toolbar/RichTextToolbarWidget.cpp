/*
 * Builds one full set of formatting controls and turns what the user does with them into signals
 * on a single owner widget. The constructor creates the controls, records them in lists, then
 * styles and labels them, and both steps run again when the preferences announce a new appearance
 * or language. Nothing is relayed until connectToolbarWidgetSlots is called for a set. From then
 * on its clicks, checks and combo choices come out of the signal owner, so a listener needs to
 * connect to one object only.
 */
#include "app/richtext/toolbar/RichTextToolbarWidget.h"

#include "app/richtext/toolbar/RichTextColorButtons.h"
#include "app/widgets/CustomFlowToolbar.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "appearance/scheme/Appearance.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "utils/widgets/KeyboardClick.h"

// A null signalOwner is replaced by this widget, so m_signalOwner can be used without a null test.
RichTextToolbarWidget::RichTextToolbarWidget(RichTextToolbarWidget *signalOwner, QWidget *parent)
    : BorderedPanel(parent)
    , m_signalOwner(signalOwner ? signalOwner : this)
{
    // Registered under the qualified names that the signals use, so that the enums can travel
    // through queued connections.
    qRegisterMetaType<RichTextToolbarWidget::TextStyle>("RichTextToolbarWidget::TextStyle");
    qRegisterMetaType<RichTextToolbarWidget::TextAlignment>("RichTextToolbarWidget::TextAlignment");
    m_btnUndo = newSvgBtn(QStringLiteral(":/icons/editor_undo.svg"), false);
    m_btnRedo = newSvgBtn(QStringLiteral(":/icons/editor_redo.svg"), false);
    m_btnPrintPreview = newSvgBtn(QStringLiteral(":/icons/print_preview.svg"), false);
    m_btnSpellCheck = newSvgBtn(QStringLiteral(":/icons/editor_spell_check.svg"), false);
    SvgWidget *separator1 = newSeparator();
    m_btnFont = newSvgBtn(QStringLiteral(":/icons/editor_font.svg"), false);
    // The two color buttons are not made by newSvgBtn, so KeyboardClick has to be installed on
    // them here.
    m_btnTextColor = new RichTextColorButton(this);
    KeyboardClick::install(m_btnTextColor);
    m_btnTextBackground = new RichTextBackgroundButton(this);
    KeyboardClick::install(m_btnTextBackground);
    SvgWidget *separator2 = newSeparator();
    m_comboBoxTextStyle = new CustomComboBox(this);
    m_comboBoxTextStyle->setUsingIcon(false);
    m_comboBoxTextStyle->setBorderVisible(false);
    // The item text is a placeholder that applyCurrentLanguage replaces, while the item value is
    // the TextStyle itself. Rows must run from 0 to 6 in enum order, because the names are later
    // assigned by row.
    for (int level = NormalText; level <= Heading6; ++level)
        m_comboBoxTextStyle->model()->addItem(QString::number(level), level, QString());
    SvgWidget *separator3 = newSeparator();
    m_comboBoxTextSize = new CustomComboBox(this);
    m_comboBoxTextSize->setUsingIcon(false);
    m_comboBoxTextSize->setBorderVisible(false);
    // The row does not tell the size, so each size is also stored as the item's value, which the
    // relay reads back when a row is chosen. The texts are plain numbers and need no translation.
    const int sizes[] = {PreferencesData::EDITOR_TEXT_SIZE_9,  PreferencesData::EDITOR_TEXT_SIZE_10,
                         PreferencesData::EDITOR_TEXT_SIZE_11, PreferencesData::EDITOR_TEXT_SIZE_12,
                         PreferencesData::EDITOR_TEXT_SIZE_13, PreferencesData::EDITOR_TEXT_SIZE_14,
                         PreferencesData::EDITOR_TEXT_SIZE_15, PreferencesData::EDITOR_TEXT_SIZE_16,
                         PreferencesData::EDITOR_TEXT_SIZE_18, PreferencesData::EDITOR_TEXT_SIZE_20,
                         PreferencesData::EDITOR_TEXT_SIZE_22, PreferencesData::EDITOR_TEXT_SIZE_24,
                         PreferencesData::EDITOR_TEXT_SIZE_28, PreferencesData::EDITOR_TEXT_SIZE_36};
    for (int size : sizes)
        m_comboBoxTextSize->model()->addItem(QString::number(size), size, QString());
    SvgWidget *separator4 = newSeparator();
    // Passing true gives a button that holds an on/off state. The four text effects and the two
    // lists are relayed by that state; the alignment buttons are checkable too, but are relayed on
    // release, as a group.
    m_btnBold = newSvgBtn(QStringLiteral(":/icons/editor_bold.svg"), true);
    m_btnItalic = newSvgBtn(QStringLiteral(":/icons/editor_italic.svg"), true);
    m_btnUnderline = newSvgBtn(QStringLiteral(":/icons/editor_underline.svg"), true);
    m_btnStrikeout = newSvgBtn(QStringLiteral(":/icons/editor_strikeout.svg"), true);
    SvgWidget *separator5 = newSeparator();
    m_btnLink = newSvgBtn(QStringLiteral(":/icons/editor_link.svg"), false);
    m_btnImage = newSvgBtn(QStringLiteral(":/icons/editor_image.svg"), false);
    m_btnScreenshot = newSvgBtn(QStringLiteral(":/icons/editor_screenshot.svg"), false);
    SvgWidget *separator6 = newSeparator();
    m_btnAlignLeft = newSvgBtn(QStringLiteral(":/icons/editor_align_left.svg"), true);
    m_btnAlignCenter = newSvgBtn(QStringLiteral(":/icons/editor_align_center.svg"), true);
    m_btnAlignRight = newSvgBtn(QStringLiteral(":/icons/editor_align_right.svg"), true);
    m_btnAlignJustify = newSvgBtn(QStringLiteral(":/icons/editor_align_justify.svg"), true);
    SvgWidget *separator7 = newSeparator();
    m_btnUnorderedList = newSvgBtn(QStringLiteral(":/icons/editor_list_ul.svg"), true);
    m_btnOrderedList = newSvgBtn(QStringLiteral(":/icons/editor_list_ol.svg"), true);
    m_btnColumns = newSvgBtn(QStringLiteral(":/icons/editor_columns.svg"), false);
    m_btnTable = newSvgBtn(QStringLiteral(":/icons/editor_table.svg"), false);

    // Separators go into both lists: this one lets applyCurrentAppearance style them, the next one
    // gives them their place between the controls.
    m_separators = {separator1, separator2, separator3, separator4, separator5, separator6, separator7};
    // RichTextToolbarMorePopup adds the widgets to its layout in this order. A new control left
    // out of the list would not reach that layout, and a new button would also miss its styling.
    m_toolbarWidgets = {m_btnUndo,          m_btnRedo,        m_btnPrintPreview,   m_btnSpellCheck,
                        separator1,         m_btnFont,        m_btnTextColor,      m_btnTextBackground,
                        separator2,         m_comboBoxTextStyle, separator3,       m_comboBoxTextSize,
                        separator4,         m_btnBold,        m_btnItalic,         m_btnUnderline,
                        m_btnStrikeout,     separator5,       m_btnLink,           m_btnImage,
                        m_btnScreenshot,    separator6,       m_btnAlignLeft,      m_btnAlignCenter,
                        m_btnAlignRight,    m_btnAlignJustify, separator7,         m_btnUnorderedList,
                        m_btnOrderedList,   m_btnColumns,     m_btnTable};

    // Both calls need the controls to exist and the lists to be filled. During construction the
    // virtual applyCurrentAppearance resolves to this class's version; a subclass override is
    // reached through the connection below.
    applyCurrentAppearance();
    applyCurrentLanguage();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &RichTextToolbarWidget::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &RichTextToolbarWidget::applyCurrentLanguage);
}

QList<SvgButton *> RichTextToolbarWidget::alignmentButtons() const
{
    // The position must equal the TextAlignment value, from AlignLeft at 0 to AlignJustify at 3,
    // because connectToolbarWidgetSlots uses the value as the index.
    return {m_btnAlignLeft, m_btnAlignCenter, m_btnAlignRight, m_btnAlignJustify};
}

// The button is a child of this widget, so Qt deletes it together with the toolbar. Button and
// icon get the same 22-pixel square.
SvgButton *RichTextToolbarWidget::newSvgBtn(const QString &svgFilename, bool checkable)
{
    auto *button = new SvgButton(this);
    button->setCheckable(checkable);
    button->setFixedSize(m_buttonSize, m_buttonSize);
    button->setIconSize(m_buttonSize, m_buttonSize);
    button->setSvgFilename(svgFilename);
    KeyboardClick::install(button);
    return button;
}

// Makes a line one pixel wide and as tall as the buttons. The caller has to record it in
// m_separators and m_toolbarWidgets; nothing is registered here.
SvgWidget *RichTextToolbarWidget::newSeparator()
{
    auto *separator = new SvgWidget(this);
    separator->setFixedSize(1, m_buttonSize);
    separator->setIconSize(1, m_buttonSize);
    separator->setSvgFilename(QStringLiteral(":/icons/toolbar_separator.svg"));
    return separator;
}

void RichTextToolbarWidget::applyButtonStyle(SvgButton *button)
{
    CustomFlowToolbar::styleFlatButton(button);
}

void RichTextToolbarWidget::applySeparatorStyle(SvgWidget *separator)
{
    CustomFlowToolbar::styleSeparator(separator);
}

void RichTextToolbarWidget::applyCurrentAppearance()
{
    for (QWidget *widget : qAsConst(m_toolbarWidgets)) {
        // The list mixes buttons, separators and combo boxes. The cast yields null for a widget
        // that is not an SvgButton, which leaves separators and combo boxes to the steps below.
        if (auto *button = qobject_cast<SvgButton *>(widget))
            applyButtonStyle(button);
    }
    for (SvgWidget *separator : qAsConst(m_separators))
        applySeparatorStyle(separator);
    const QColor background = Appearance::current()->background;
    m_comboBoxTextStyle->setBackgroundColor(background);
    m_comboBoxTextSize->setBackgroundColor(background);
}

void RichTextToolbarWidget::applyCurrentLanguage()
{
    m_btnUndo->setToolTip(tr("Undo"));
    m_btnRedo->setToolTip(tr("Redo"));
    m_btnPrintPreview->setToolTip(tr("Print Preview"));
    m_btnSpellCheck->setToolTip(tr("Spell and Grammar Check"));
    m_btnFont->setToolTip(tr("Text Font"));
    m_btnTextColor->setToolTip(tr("Text Color"));
    m_btnTextBackground->setToolTip(tr("Text Background"));
    m_comboBoxTextStyle->setToolTip(tr("Text Style"));
    m_comboBoxTextSize->setToolTip(tr("Text Size"));
    m_btnBold->setToolTip(tr("Bold Text"));
    m_btnItalic->setToolTip(tr("Italic Text"));
    m_btnUnderline->setToolTip(tr("Underline Text"));
    m_btnStrikeout->setToolTip(tr("Strikeout Text"));
    m_btnLink->setToolTip(tr("Add a Hyperlink"));
    m_btnImage->setToolTip(tr("Add an Image"));
    m_btnScreenshot->setToolTip(tr("Add an Screenshot"));
    m_btnAlignLeft->setToolTip(tr("Align to Left"));
    m_btnAlignCenter->setToolTip(tr("Align Center"));
    m_btnAlignRight->setToolTip(tr("Align to Right"));
    m_btnAlignJustify->setToolTip(tr("Justify Text"));
    m_btnUnorderedList->setToolTip(tr("Add a Bulletin List"));
    m_btnOrderedList->setToolTip(tr("Add an Ordered List"));
    m_btnColumns->setToolTip(tr("Add Text Columns"));
    m_btnTable->setToolTip(tr("Add a Table"));
    // The names must stay in TextStyle order, since row 3 has to read "Heading 3" and carry the
    // value Heading3. Only the text is set here; the relay reads the item's value, so the chosen
    // style does not depend on the language.
    const QStringList styles = {tr("Normal Text"), tr("Heading 1"), tr("Heading 2"), tr("Heading 3"),
                                tr("Heading 4"),   tr("Heading 5"), tr("Heading 6")};
    for (int row = 0; row < styles.size(); ++row)
        m_comboBoxTextStyle->model()->setItemText(row, styles.at(row));
}

// Call this once per set: a second call for the same widget would add the connections again, and
// one click would then emit its signal twice. The font and table buttons are not connected here,
// as their signals carry a font family or a table size that a bare release does not supply;
// btnFont() and btnTable() give access to them.
void RichTextToolbarWidget::connectToolbarWidgetSlots(RichTextToolbarWidget *widget)
{
    RichTextToolbarWidget *owner = m_signalOwner;
    // The signal comes in as a member pointer and is emitted on the owner. The owner is also the
    // context object, so Qt drops the connection when either the button or the owner is destroyed.
    const auto relayRelease = [owner](SvgButton *button, void (RichTextToolbarWidget::*signal)()) {
        connect(button, &SvgWidget::mouseReleased, owner, [owner, signal]() { emit(owner->*signal)(); });
    };
    relayRelease(widget->m_btnUndo, &RichTextToolbarWidget::undoClicked);
    relayRelease(widget->m_btnRedo, &RichTextToolbarWidget::redoClicked);
    relayRelease(widget->m_btnPrintPreview, &RichTextToolbarWidget::printPreviewClicked);
    relayRelease(widget->m_btnSpellCheck, &RichTextToolbarWidget::spellGrammarCheckClicked);
    relayRelease(widget->m_btnLink, &RichTextToolbarWidget::linkClicked);
    relayRelease(widget->m_btnImage, &RichTextToolbarWidget::imageClicked);
    relayRelease(widget->m_btnScreenshot, &RichTextToolbarWidget::screenshotClicked);
    relayRelease(widget->m_btnColumns, &RichTextToolbarWidget::columnsClicked);

    // Connected signal to signal, so the checked value is passed on unchanged.
    connect(widget->m_btnBold, &SvgWidget::checkedChanged, owner, &RichTextToolbarWidget::boldChecked);
    connect(widget->m_btnItalic, &SvgWidget::checkedChanged, owner, &RichTextToolbarWidget::italicChecked);
    connect(widget->m_btnUnderline, &SvgWidget::checkedChanged, owner, &RichTextToolbarWidget::underlineChecked);
    connect(widget->m_btnStrikeout, &SvgWidget::checkedChanged, owner, &RichTextToolbarWidget::strikeoutChecked);
    connect(widget->m_btnUnorderedList, &SvgWidget::checkedChanged, owner,
            &RichTextToolbarWidget::unorderedListChecked);
    connect(widget->m_btnOrderedList, &SvgWidget::checkedChanged, owner,
            &RichTextToolbarWidget::orderedListChecked);
    connect(widget->m_btnTextColor, &RichTextColorButton::textColorSelected, owner,
            &RichTextToolbarWidget::textColorSelected);
    connect(widget->m_btnTextBackground, &RichTextBackgroundButton::textBackgroundSelected, owner,
            &RichTextToolbarWidget::textBackgroundSelected);

    CustomComboBox *styleBox = widget->m_comboBoxTextStyle;
    // The index is only a row number; what is emitted is the value stored with that row. For sizes
    // the difference matters: row 0 holds EDITOR_TEXT_SIZE_9.
    connect(styleBox, &CustomComboBox::currentIndexChanged, owner, [owner, styleBox](int index) {
        emit owner->textStyleSelected(TextStyle(styleBox->model()->itemValueOfIndex(index).toInt()));
    });
    CustomComboBox *sizeBox = widget->m_comboBoxTextSize;
    connect(sizeBox, &CustomComboBox::currentIndexChanged, owner, [owner, sizeBox](int index) {
        emit owner->textSizeSelected(sizeBox->model()->itemValueOfIndex(index).toInt());
    });

    // The lambdas below capture this list by value, so each connection keeps its own copy of the
    // four pointers.
    const QList<SvgButton *> group = widget->alignmentButtons();
    for (int alignment = AlignLeft; alignment <= AlignJustify; ++alignment) {
        // Makes the four buttons exclusive. Releasing AlignRight, value 2, unchecks 0, 1 and 3 and
        // checks 2. Setting the released button as well keeps it on when it was already checked,
        // so a second click cannot leave the group empty. Only the buttons of this set change;
        // those of the other set are not touched.
        connect(group.at(alignment), &SvgWidget::mouseReleased, owner, [owner, group, alignment]() {
            for (int other = 0; other < group.size(); ++other)
                group.at(other)->setChecked(other == alignment);
            emit owner->alignmentSelected(TextAlignment(alignment));
        });
    }
}
