#pragma once

#include <QWidget>

namespace Ui {
class RichTextLinkPopup;
}
class QTextEdit;
class SvgButton;

// The speech bubble in which the user pastes or types the address of a link
// in a rich-text document. Return hands the text to the editor (an empty text
// too: the editor then removes the link); Escape and the close button only
// close it. The arrow under the bubble points down at the selection.
class RichTextLinkPopup : public QWidget
{
    Q_OBJECT

public:
    RichTextLinkPopup(QTextEdit *textEdit, QWidget *parent = nullptr);
    ~RichTextLinkPopup() override;

    void showWithLink(const QString &link);
    void setFocus();
    QString link() const;
    SvgButton *closeButton() const;

signals:
    void linkEntered(QString link);

protected slots:
    void applyCurrentAppearance();
    void onLineEditLinkReturnPressed();
    void onBtnCloseLinkClicked();
    void onEscapeActivated();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void initShortcuts();
    void applyButtonStyle(SvgButton *button);
    void closeToEditor();

    Ui::RichTextLinkPopup *ui;
    QTextEdit *m_textEdit;
};
