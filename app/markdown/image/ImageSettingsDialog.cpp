/*
 * Lets the user edit one image markup through a form. The constructor builds the widgets, styles
 * them and fills them from the snippet's parsed markup; from then on the widgets alone hold the
 * settings. applySettingsFromInput() reads them back into a record, whose toText() gives the new
 * markup. doBeforeAccepted() either replaces the snippet's range or hands over to
 * applyToAllImages(), which rewrites the readable images in one edit block. The snippet's
 * positions are taken once, so the document must not change between building the dialog and that
 * edit.
 */
#include "app/markdown/image/ImageSettingsDialog.h"

#include "app/editing/thumbnails/ImageThumbnail.h"
#include "app/widgets/DialogButtonStyle.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/platform/MacUtils.h"
#include "utils/text/TextDocumentText.h"
#include "utils/widgets/IconButton.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Every image markup of a text, lazily matched within a line.
const QRegularExpression &imgSettingsAnyImagePattern()
{
    // The lazy parts end at the first bracket that fits, so "![a](b) ![c](d)" gives two matches
    // where greedy parts would give one.
    static const QRegularExpression pattern(QStringLiteral("!\\[(.*?)\\]\\((.*?)\\)"));
    return pattern;
}

} // namespace

ImageSettingsDialog::ImageSettingsDialog(QTextEdit *edit, const QString &docPath, const ImageTextSnippet &snippet,
                                         QWidget *parent)
    : CustomDialog(parent)
    , m_edit(edit)
    , m_docPath(docPath)
    , m_snippet(snippet)
{
    // The form comes first: the appearance, the label widths, the button styles and the image all
    // go to widgets it creates.
    setUpForm();
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &ImageSettingsDialog::applyCurrentAppearance);
    adjustLabelsWidth();
    adjustButtonsWidthAndStyle(m_buttonBox->buttons());
    showImage(parseImageText(m_snippet.text, m_snippet.start));
}

ImageSettingsDialog::~ImageSettingsDialog() = default;

void ImageSettingsDialog::setUpForm()
{
    setObjectName(QStringLiteral("ImageSettingsDialog"));
    resize(514, 427);
    setWindowTitle(tr("Image Settings"));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(15, 15, 15, 15);

    auto *thumbnailRow = new QHBoxLayout;
    m_thumbnail = new ImageThumbnail(this);
    m_thumbnail->setObjectName(QStringLiteral("thumbnail"));
    m_thumbnail->setMinimumSize(120, 120);
    thumbnailRow->addWidget(m_thumbnail);
    layout->addLayout(thumbnailRow);

    auto *form = new QFormLayout;
    // Some platform styles, the macOS one among them, keep fields at their size hint by default;
    // this lets the line edits take the row's width.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto label = [this](const char *name, const QString &text) {
        auto *created = new QLabel(text, this);
        created->setObjectName(QLatin1String(name));
        return created;
    };
    auto lineEdit = [this](const char *name) {
        auto *created = new QLineEdit(this);
        created->setObjectName(QLatin1String(name));
        created->setAttribute(Qt::WA_MacShowFocusRect, false);
        return created;
    };
    auto checkBox = [this](const char *name, const QString &text) {
        auto *created = new CustomCheckBox(this);
        created->setObjectName(QLatin1String(name));
        created->setText(text);
        created->setMinimumSize(30, 20);
        return created;
    };

    m_labelImageSource = label("labelImageSource", tr("Image source:"));
    m_lineEditImageSrc = lineEdit("lineEditImageSrc");
    form->addRow(m_labelImageSource, m_lineEditImageSrc);
    m_labelImageTitle = label("labelImageTitle", tr("Image title:"));
    m_lineEditImageTitle = lineEdit("lineEditImageTitle");
    form->addRow(m_labelImageTitle, m_lineEditImageTitle);
    m_checkBoxShowTitle = checkBox("checkBoxShowTitle", tr("Show title under image"));
    // An empty label keeps the check box in the column of the fields.
    form->addRow(label("label_2", QString()), m_checkBoxShowTitle);

    m_labelWidth = label("labelWidth", tr("Width:"));
    m_lineEditWidth = lineEdit("lineEditWidth");
    m_lineEditWidth->setFixedWidth(80);
    m_labelHeight = label("labelHeight", tr("Height:"));
    m_lineEditHeight = lineEdit("lineEditHeight");
    m_lineEditHeight->setFixedWidth(80);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(10);
    sizeRow->addWidget(m_lineEditWidth);
    sizeRow->addSpacerItem(new QSpacerItem(20, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    sizeRow->addWidget(m_labelHeight);
    sizeRow->addWidget(m_lineEditHeight);
    form->addRow(m_labelWidth, sizeRow);

    auto *scaleRow = new QHBoxLayout;
    scaleRow->setSpacing(20);
    const QList<QPair<const char *, QString>> scales = {{"btnScale25Percent", QStringLiteral("25%")},
                                                        {"btnScale33Percent", QStringLiteral("33%")},
                                                        {"btnScale50Percent", QStringLiteral("50%")},
                                                        {"btnScale67Percent", QStringLiteral("67%")},
                                                        {"btnScaleDefault", tr("Default")}};
    for (const auto &scale : scales) {
        auto *button = new IconButton(this);
        button->setObjectName(QLatin1String(scale.first));
        button->setText(scale.second);
        button->setIconVisible(false);
        button->setMinimumSize(30, 20);
        // Read before the append, the list's size is the index of this button: 0 to 3 give the
        // percentage shown, 4 gives an empty string. The last button's text is a translated word
        // and must not end up in the size fields.
        const QString size = m_scaleButtons.size() < 4 ? scale.second : QString();
        connect(button, &IconButton::mouseReleased, this, [this, size]() {
            // Both fields get the same text. Empty text in both makes toText() leave out the whole
            // settings part, unless an alignment is set.
            m_lineEditWidth->setText(size);
            m_lineEditHeight->setText(size);
        });
        m_scaleButtons.append(button);
        scaleRow->addWidget(button);
    }
    scaleRow->addStretch(1);
    form->addRow(label("label", tr("Scale:")), scaleRow);

    auto *alignRow = new QHBoxLayout;
    alignRow->setSpacing(10);
    auto alignButton = [this, alignRow](const char *name, const QString &icon) {
        auto *button = new SvgButton(this);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(24, 24);
        button->setIconSize(24, 24);
        button->setSvgFilename(icon);
        button->setCheckable(true);
        // Only a button that becomes checked acts. checkAlignButton() unchecks the other three,
        // and reacting to those changes too would uncheck the button just chosen.
        connect(button, &SvgWidget::checkedChanged, this, [this, button](bool checked) {
            if (checked)
                checkAlignButton(button);
        });
        alignRow->addWidget(button);
        return button;
    };
    m_btnAlignNone = alignButton("btnAlignNone", QStringLiteral(":/icons/image_align_none.svg"));
    m_btnAlignLeft = alignButton("btnAlignLeft", QStringLiteral(":/icons/image_align_left.svg"));
    m_btnAlignCenter = alignButton("btnAlignCenter", QStringLiteral(":/icons/image_align_center.svg"));
    m_btnAlignRight = alignButton("btnAlignRight", QStringLiteral(":/icons/image_align_right.svg"));
    alignRow->addStretch(1);
    m_labelAlignment = label("labelAlignment", tr("Alignment:"));
    form->addRow(m_labelAlignment, alignRow);

    m_checkBoxApplyToAllImages = checkBox("checkBoxApplyToAllImages", tr("Apply to all images of the current document"));
    form->addRow(label("label_3", QString()), m_checkBoxApplyToAllImages);
    // The box's label wraps at any width; this one stays on one line.
    m_checkBoxApplyToAllImages->setMinimumWidth(
        fontMetrics().horizontalAdvance(m_checkBoxApplyToAllImages->text()) + 40);
    layout->addLayout(form);
    layout->addStretch(1);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    m_buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttonBox);
    // Long translations can need more than the width of 514 set at the start; the height stays as
    // it is.
    resize(qMax(width(), minimumSizeHint().width()), height());
}

MarkdownImage ImageSettingsDialog::parseImageText(const QString &text, int pos)
{
    return MarkdownImage::parse(text, pos);
}

void ImageSettingsDialog::showImage(const MarkdownImage &image)
{
    // A relative source is looked up from the document's folder: "img/a.png" in "/notes/day.md"
    // gives "/notes/img/a.png", while an absolute path is used as it is. parse() has already
    // decoded the source, so "%20" is a space here, as in the file's name.
    const QFileInfo file(QFileInfo(m_docPath).absoluteDir(), image.src);
    if (!image.src.isEmpty() && file.isFile()) {
        m_thumbnail->setImagePath(file.absoluteFilePath());
        m_thumbnail->show();
    } else {
        m_thumbnail->hide();
    }
    m_lineEditImageSrc->setText(image.src);
    m_lineEditImageTitle->setText(image.title);
    m_checkBoxShowTitle->setChecked(image.showTitle);

    // Clearing all four first covers an alignment that is none of the known names: no button is
    // then checked, and applySettingsFromInput() stores an empty alignment.
    for (SvgButton *button : {m_btnAlignNone, m_btnAlignLeft, m_btnAlignCenter, m_btnAlignRight})
        button->setChecked(false);
    // Case is ignored when reading but not kept: "left" checks the left button and is written back
    // as "Left".
    if (image.align.isEmpty())
        m_btnAlignNone->setChecked(true);
    else if (image.align.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0)
        m_btnAlignLeft->setChecked(true);
    else if (image.align.compare(QLatin1String("Center"), Qt::CaseInsensitive) == 0)
        m_btnAlignCenter->setChecked(true);
    else if (image.align.compare(QLatin1String("Right"), Qt::CaseInsensitive) == 0)
        m_btnAlignRight->setChecked(true);

    m_lineEditWidth->setText(image.width);
    m_lineEditHeight->setText(image.height);
}

void ImageSettingsDialog::checkAlignButton(SvgButton *checkedButton)
{
    for (SvgButton *button : {m_btnAlignNone, m_btnAlignLeft, m_btnAlignCenter, m_btnAlignRight}) {
        if (button != checkedButton)
            button->setChecked(false);
    }
}

void ImageSettingsDialog::applySettingsFromInput(MarkdownImage &image) const
{
    // The position tells whether the record is the image the dialog was opened for; any other
    // keeps its own source and caption. Encoding stops parentheses in a typed source from breaking
    // the markup: "a (1).png" becomes "a%20%281%29.png".
    if (image.pos == m_snippet.start) {
        image.src = MarkdownImage::encodeSource(m_lineEditImageSrc->text());
        image.title = m_lineEditImageTitle->text();
    }
    image.showTitle = m_checkBoxShowTitle->checked();
    if (m_btnAlignLeft->checked())
        image.align = QStringLiteral("Left");
    else if (m_btnAlignCenter->checked())
        image.align = QStringLiteral("Center");
    else if (m_btnAlignRight->checked())
        image.align = QStringLiteral("Right");
    else
        image.align.clear();
    image.width = m_lineEditWidth->text();
    image.height = m_lineEditHeight->text();
}

QString ImageSettingsDialog::resultText() const
{
    MarkdownImage image;
    image.text = m_snippet.text;
    // The start position makes applySettingsFromInput() take the source and caption as well; with
    // another position both would stay empty here.
    image.pos = m_snippet.start;
    applySettingsFromInput(image);
    return image.toText();
}

bool ImageSettingsDialog::doBeforeAccepted()
{
    if (!m_edit)
        return true;
    if (m_checkBoxApplyToAllImages->checked()) {
        applyToAllImages();
        return true;
    }
    QtLog::debug() << "ImageSettingsDialog::doBeforeAccepted - start=" << m_snippet.start
                   << ", end=" << m_snippet.end;
    QTextCursor cursor(m_edit->document());
    cursor.setPosition(m_snippet.start);
    // The snippet's end is taken as the position of its last character: start 10 and end 24 select
    // from 10 to 25, which is 15 characters. Inserting then replaces the selection.
    cursor.setPosition(m_snippet.end + 1, QTextCursor::KeepAnchor);
    cursor.insertText(resultText());
    return true;
}

void ImageSettingsDialog::applyToAllImages()
{
    // The document's own characters (no-break spaces stay no-break spaces),
    // at the document's positions.
    const QString text = TextDocumentText::fileText(m_edit->document());
    QList<MarkdownImage> images; // last image first
    QRegularExpressionMatchIterator matches = imgSettingsAnyImagePattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // The lazy pattern stops at the first closing parenthesis, so "![a](b(1).png)" arrives
        // here as "![a](b(1)". isReadable() rejects that, and the image stays as it is.
        MarkdownImage image = parseImageText(match.captured(0), match.capturedStart(0));
        // Brackets or parentheses inside: not an image the grammar reads.
        if (!MarkdownImage::isReadable(image.text))
            continue;
        // The other images keep their source byte for byte.
        if (image.pos != m_snippet.start)
            image.src = MarkdownImage::sourceAsWritten(image.text);
        applySettingsFromInput(image);
        images.prepend(image);
    }

    // The caret moves by the growth of each image that starts no later than the dialog's one. With
    // images at 0, 40 and 80, the dialog's at 40, and growths of 5, -2 and 7, a caret at 45 ends
    // at 48.
    int caret = m_edit->textCursor().position();
    const int caretBefore = caret;
    // One edit of the document that rewrites the picture markups alone,
    // last first so that the places of the others stay valid; every other
    // character stays as it is.
    QTextCursor cursor(m_edit->document());
    cursor.beginEditBlock();
    for (const MarkdownImage &image : qAsConst(images)) {
        const QString written = image.toText();
        if (image.pos <= m_snippet.start)
            caret += written.length() - image.text.length();
        if (written == image.text)
            continue;
        cursor.setPosition(image.pos);
        cursor.setPosition(image.pos + image.text.length(), QTextCursor::KeepAnchor);
        cursor.insertText(written);
    }
    cursor.endEditBlock();
    QtLog::debug() << "ImageSettingsDialog::applyToAllImages - images=" << images.size()
                   << ", caret=" << caretBefore << " => " << caret;

    QTextCursor moved = m_edit->textCursor();
    // The count includes the end mark of the last paragraph, so the last valid position is one
    // less: ten characters of text give a count of 11 and positions 0 to 10. Setting a position
    // without KeepAnchor also drops a selection.
    moved.setPosition(qBound(0, caret, m_edit->document()->characterCount() - 1));
    // textCursor() returned a copy, so the editor's caret moves only with this call.
    m_edit->setTextCursor(moved);
}

// Gives the labels the width of the widest one, so that the fields beside them line up: hints of
// 60, 75 and 90 make each label 90 wide.
void ImageSettingsDialog::adjustLabelsWidth()
{
    const QList<QLabel *> labels = {m_labelImageSource, m_labelImageTitle, m_labelAlignment, m_labelWidth,
                                    m_labelHeight};
    int widest = 0;
    for (QLabel *label : labels) {
        // Lifts the fixed width an earlier call may have set, so the method can run again after a
        // text changes.
        label->setMinimumWidth(0);
        label->setMaximumWidth(QWIDGETSIZE_MAX);
        label->adjustSize();
        widest = std::max(widest, label->sizeHint().width());
    }
    for (QLabel *label : labels)
        label->setFixedWidth(widest);
}

void ImageSettingsDialog::applyAlignButtonStyle(SvgButton *button)
{
    DialogButtonStyle::applyButtonStyle(button);
}

// Runs once from the constructor and again at each change of the appearance, so it only restyles
// widgets that exist already.
void ImageSettingsDialog::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    // Without a current appearance the widgets keep the colours they have.
    if (!appearance)
        return;
    const QColor background = appearance->background;
    MacUtils::changeTitleBarColor(this, background.redF(), background.greenF(), background.blueF());
    m_thumbnail->setBackground(background);
    m_thumbnail->setBackgroundHovered(background);
    for (IconButton *button : qAsConst(m_scaleButtons))
        button->setTextColor(appearance->colorBlue);
    for (SvgButton *button : {m_btnAlignNone, m_btnAlignLeft, m_btnAlignCenter, m_btnAlignRight})
        applyAlignButtonStyle(button);
}
