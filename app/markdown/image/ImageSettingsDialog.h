#pragma once

#include "app/markdown/image/MarkdownImage.h"
#include "app/widgets/CustomDialog.h"
#include "core/markdown/ImageTextSnippet.h"

#include <QList>

class CustomCheckBox;
class IconButton;
class ImageThumbnail;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTextEdit;
class SvgButton;

// "Image Settings": the caption, source, alignment and size of the image
// under the caret of a Markdown editor. OK rewrites that image's markup in
// the editor (one edit), or gives every image of the document the chosen
// display settings when "Apply to all images" is checked.
//
//   ImageSettingsDialog dialog(editor, documentPath, snippet, window());
//   ModalCallProvider::get()->execDialog(dialog);
class ImageSettingsDialog : public CustomDialog
{
    Q_OBJECT

public:
    ImageSettingsDialog(QTextEdit *edit, const QString &docPath, const ImageTextSnippet &snippet,
                        QWidget *parent = nullptr);
    ~ImageSettingsDialog() override;

    // The read form of one image markup at a position; uses no state.
    static MarkdownImage parseImageText(const QString &text, int pos);

    // Copies the inputs into a record: the display settings always, the
    // source and caption only into the record of the image the dialog is for.
    void applySettingsFromInput(MarkdownImage &image) const;

    // The markup the inputs give for the image the dialog is for.
    QString resultText() const;

    void adjustLabelsWidth();
    void applyAlignButtonStyle(SvgButton *button);

public slots:
    void applyCurrentAppearance();

protected:
    bool doBeforeAccepted() override;

private:
    void setUpForm();
    void showImage(const MarkdownImage &image);
    void checkAlignButton(SvgButton *button);
    void applyToAllImages();

    QTextEdit *m_edit = nullptr;
    QString m_docPath;
    ImageTextSnippet m_snippet;

    ImageThumbnail *m_thumbnail = nullptr;
    QLabel *m_labelImageSource = nullptr;
    QLabel *m_labelImageTitle = nullptr;
    QLabel *m_labelWidth = nullptr;
    QLabel *m_labelHeight = nullptr;
    QLabel *m_labelAlignment = nullptr;
    QLineEdit *m_lineEditImageSrc = nullptr;
    QLineEdit *m_lineEditImageTitle = nullptr;
    QLineEdit *m_lineEditWidth = nullptr;
    QLineEdit *m_lineEditHeight = nullptr;
    CustomCheckBox *m_checkBoxShowTitle = nullptr;
    CustomCheckBox *m_checkBoxApplyToAllImages = nullptr;
    QList<IconButton *> m_scaleButtons;
    SvgButton *m_btnAlignNone = nullptr;
    SvgButton *m_btnAlignLeft = nullptr;
    SvgButton *m_btnAlignCenter = nullptr;
    SvgButton *m_btnAlignRight = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
};
