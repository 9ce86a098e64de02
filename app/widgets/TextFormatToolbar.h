#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QTextEdit;
class SvgButton;
class SvgWidget;

// The small floating bar shown over a text selection: format buttons and, in
// their place, a one-line box for a link address. It changes no text itself;
// each button only emits a signal. It paints itself as a rounded bubble with
// a triangle under it that points down at the selection, and keeps that tip
// in place when it switches between its buttons and its link box.
class TextFormatToolbar : public QWidget
{
    Q_OBJECT

public:
    TextFormatToolbar(QTextEdit *editor, QWidget *parent);
    ~TextFormatToolbar() override;

    // Switches to the link box holding `link` and gives it the focus.
    void showLinkInputBox(const QString &link);
    // Switches back to the buttons with an empty link box, without moving.
    void resetToolbar();
    // Whether the link box shows in place of the buttons.
    bool linkInputBoxShown() const;

    SvgButton *btnBold() const { return m_btnBold; }
    SvgButton *btnItalic() const { return m_btnItalic; }
    SvgButton *btnStrikeout() const { return m_btnStrikeout; }
    SvgButton *btnLink() const { return m_btnLink; }
    SvgButton *btnHeadingOn() const { return m_btnHeadingOn; }
    SvgButton *btnHeadingOff() const { return m_btnHeadingOff; }
    SvgButton *btnQuote() const { return m_btnQuote; }

signals:
    void formatBoldClicked();
    void formatItalicClicked();
    void formatStrikeoutClicked();
    void formatLinkEntered(QString link);
    void formatHeadingOnClicked();
    void formatHeadingOffClicked();
    void formatQuoteClicked();

public slots:
    void applyCurrentAppearance();
    void onBtnLinkClicked();
    void onLineEditLinkReturnPressed();
    void onBtnCloseLinkClicked();
    void onEscapeActivated();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setupForm();
    SvgButton *addButton(QHBoxLayout *layout, const char *objectName, const char *icon);
    void applyButtonStyle(SvgButton *button);
    // Shows one panel, resizes to the size hint and keeps the centre and the
    // bottom edge (where the triangle's tip is) where they were.
    void switchPanelKeepingTip(bool linkPanel);
    void giveFocusBack();

    QPointer<QTextEdit> m_editor;
    QWidget *m_buttonPanel = nullptr;
    QWidget *m_linkPanel = nullptr;
    SvgButton *m_btnBold = nullptr;
    SvgButton *m_btnItalic = nullptr;
    SvgButton *m_btnStrikeout = nullptr;
    SvgButton *m_btnLink = nullptr;
    SvgWidget *m_separator = nullptr;
    SvgButton *m_btnHeadingOn = nullptr;
    SvgButton *m_btnHeadingOff = nullptr;
    SvgButton *m_btnQuote = nullptr;
    QLineEdit *m_lineEditLink = nullptr;
    SvgButton *m_btnCloseLink = nullptr;
};
