/*
 * Declares one set of formatting controls together with the signals that report their use. Each
 * instance builds its own controls, but the signals are emitted on m_signalOwner, which may be
 * another instance. Connecting a set is a separate step after construction, made through
 * connectToolbarWidgetSlots. Subclasses reuse the controls through the protected members and place
 * them in a layout of their own.
 */
#pragma once

#include "utils/widgets/BorderedPanel.h"

#include <QColor>
#include <QList>

class CustomComboBox;
class RichTextBackgroundButton;
class RichTextColorButton;
class SvgButton;
class SvgWidget;

// The complete set of rich-text formatting controls, from undo to "Add a
// Table", and the signals they stand for. The toolbar itself and its
// overflow popup each hold one set; every control of either drives the
// signals of the signal owner (the toolbar).
class RichTextToolbarWidget : public BorderedPanel
{
    Q_OBJECT

public:
    // The values double as rows of the style combo box and as its item values, so a new style
    // needs a matching name in applyCurrentLanguage, and the filling loop has to reach it.
    enum TextStyle { NormalText = 0, Heading1, Heading2, Heading3, Heading4, Heading5, Heading6 };
    Q_ENUM(TextStyle)
    enum TextAlignment { AlignLeft = 0, AlignCenter, AlignRight, AlignJustify };
    Q_ENUM(TextAlignment)

    // signalOwner null means this widget owns its signals.
    RichTextToolbarWidget(RichTextToolbarWidget *signalOwner, QWidget *parent = nullptr);

    // The accessors hand out pointers to child widgets that this object owns; callers must not
    // delete them or use them after the toolbar is gone.
    SvgButton *btnFont() const { return m_btnFont; }
    RichTextColorButton *btnTextColor() const { return m_btnTextColor; }
    RichTextBackgroundButton *btnTextBackground() const { return m_btnTextBackground; }
    CustomComboBox *comboBoxTextStyle() const { return m_comboBoxTextStyle; }
    CustomComboBox *comboBoxTextSize() const { return m_comboBoxTextSize; }
    SvgButton *btnBold() const { return m_btnBold; }
    SvgButton *btnItalic() const { return m_btnItalic; }
    SvgButton *btnUnderline() const { return m_btnUnderline; }
    SvgButton *btnStrikeout() const { return m_btnStrikeout; }
    SvgButton *btnAlignLeft() const { return m_btnAlignLeft; }
    SvgButton *btnAlignCenter() const { return m_btnAlignCenter; }
    SvgButton *btnAlignRight() const { return m_btnAlignRight; }
    SvgButton *btnAlignJustify() const { return m_btnAlignJustify; }
    SvgButton *btnUnorderedList() const { return m_btnUnorderedList; }
    SvgButton *btnOrderedList() const { return m_btnOrderedList; }
    SvgButton *btnTable() const { return m_btnTable; }
    // Returns a reference to the member itself, in the order in which the controls are to be laid
    // out, separators included.
    const QList<QWidget *> &toolbarWidgets() const { return m_toolbarWidgets; }
    // The four alignment buttons, in TextAlignment order.
    QList<SvgButton *> alignmentButtons() const;

    // The new widget becomes a child of this one but is not added to m_toolbarWidgets.
    SvgButton *newSvgBtn(const QString &svgFilename, bool checkable);
    SvgWidget *newSeparator();
    void applyButtonStyle(SvgButton *button);
    void applySeparatorStyle(SvgWidget *separator);
    // Relays the controls of `widget` to this widget's signal owner.
    void connectToolbarWidgetSlots(RichTextToolbarWidget *widget);

signals:
    // Listen on the signal owner: a set that was given another owner does not emit these through
    // the relay.
    void undoClicked();
    void redoClicked();
    void spellGrammarCheckClicked();
    void printPreviewClicked();
    // Like tableClicked, this is not emitted by connectToolbarWidgetSlots.
    void fontSelected(QString fontFamily);
    void textColorSelected(QColor textColor);
    void textBackgroundSelected(QColor textBackground);
    void textStyleSelected(RichTextToolbarWidget::TextStyle textStyle);
    void textSizeSelected(int textSize);
    void boldChecked(bool checked);
    void italicChecked(bool checked);
    void underlineChecked(bool checked);
    void strikeoutChecked(bool checked);
    void alignmentSelected(RichTextToolbarWidget::TextAlignment textAlignment);
    void linkClicked();
    void imageClicked();
    void screenshotClicked();
    void unorderedListChecked(bool checked);
    void orderedListChecked(bool checked);
    void columnsClicked();
    void tableClicked(int rows, int cols);

public slots:
    // Virtual so that a subclass can style further parts; an override should call this version to
    // keep the controls styled.
    virtual void applyCurrentAppearance();
    void applyCurrentLanguage();

protected:
    // Never null after construction, but not owned by that pointer: the owner has to outlive the
    // calls to connectToolbarWidgetSlots.
    RichTextToolbarWidget *m_signalOwner;
    // These sizes have initializers because the constructor already uses m_buttonSize for each
    // button it makes.
    int m_margin = 5;
    int m_spacing = 2;
    int m_buttonSize = 22;

    SvgButton *m_btnUndo;
    SvgButton *m_btnRedo;
    SvgButton *m_btnPrintPreview;
    SvgButton *m_btnSpellCheck;
    SvgButton *m_btnFont;
    RichTextColorButton *m_btnTextColor;
    RichTextBackgroundButton *m_btnTextBackground;
    CustomComboBox *m_comboBoxTextStyle;
    CustomComboBox *m_comboBoxTextSize;
    SvgButton *m_btnBold;
    SvgButton *m_btnItalic;
    SvgButton *m_btnUnderline;
    SvgButton *m_btnStrikeout;
    SvgButton *m_btnLink;
    SvgButton *m_btnImage;
    SvgButton *m_btnScreenshot;
    SvgButton *m_btnAlignLeft;
    SvgButton *m_btnAlignCenter;
    SvgButton *m_btnAlignRight;
    SvgButton *m_btnAlignJustify;
    SvgButton *m_btnUnorderedList;
    SvgButton *m_btnOrderedList;
    SvgButton *m_btnColumns;
    SvgButton *m_btnTable;
    // Holds the controls and separators in layout order, without owning them; ownership lies with
    // the Qt parent.
    QList<QWidget *> m_toolbarWidgets;
    QList<SvgWidget *> m_separators;
};
