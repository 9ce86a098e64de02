/*
 * Reads a document once, while the dialog is being constructed, and shows figures counted from its
 * text in a form. The constructor builds the layout first, has addRow() make the value labels, and
 * then fills them from the text. The figures are kept nowhere but in those labels, which the
 * accessors read back, so a later change to the file does not show in an open dialog.
 */
#include "app/preview/DocInfoDialog.h"

#include "core/files/FileUtils.h"
#include "core/text/WordCounter.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

DocInfoDialog::DocInfoDialog(const QString &filePath, QWidget *parent)
    : CustomDialog(parent)
    , m_filePath(filePath)
{
    setObjectName(QStringLiteral("DocInfoDialog"));
    resize(320, 164);
    setMinimumWidth(320);
    setWindowTitle(tr("Document Information"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(10);
    layout->setContentsMargins(15, 15, 15, 15);
    auto *form = new QFormLayout();
    form->setObjectName(QStringLiteral("formLayout"));
    layout->addLayout(form);
    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_labelWordsCount = addRow(tr("Words count:"), QStringLiteral("label"), QStringLiteral("labelWordsCount"));
    m_labelCharsCount = addRow(tr("Characters count:"), QStringLiteral("label_2"), QStringLiteral("labelCharsCount"));
    m_labelLinesCount = addRow(tr("Lines count:"), QStringLiteral("label_3"), QStringLiteral("labelLinesCount"));
    m_labelReadingTime = addRow(tr("Reading time:"), QStringLiteral("label_4"), QStringLiteral("labelReadingTime"));

    const QString text = FileUtils::readFileToString(m_filePath);
    const WordCounter counter;
    const int cjk = counter.countCJKWords(text);
    const int latin = counter.countLatinWords(text);
    m_labelWordsCount->setText(QString::number(cjk + latin));
    // Counts UTF-16 units, line ends included: a character outside the basic plane, such as most
    // emoji, counts as two.
    m_labelCharsCount->setText(QString::number(text.size()));
    // One more than the line feeds: "a\nb" gives 2, and an empty text gives 1.
    m_labelLinesCount->setText(QString::number(text.count(QLatin1Char('\n')) + 1));
    m_labelReadingTime->setText(readingTime(latin, cjk));

    QPushButton *ok = m_buttonBox->button(QDialogButtonBox::Ok);
    ok->setText(tr("OK"));
    adjustButtonsWidthAndStyle({ok});
}

QLabel *DocInfoDialog::addRow(const QString &caption, const QString &captionName, const QString &valueName)
{
    auto *captionLabel = new QLabel(caption, this);
    captionLabel->setObjectName(captionName);
    auto *valueLabel = new QLabel(this);
    valueLabel->setObjectName(valueName);
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The form is found as the first item of the dialog's layout and cast unchecked, so it must be
    // added before the first row and stay ahead of the button box.
    static_cast<QFormLayout *>(layout()->itemAt(0)->layout())->addRow(captionLabel, valueLabel);
    return valueLabel;
}

QString DocInfoDialog::readingTime(int latinWords, int cjkWords)
{
    // Whole blocks of 380 CJK words only.
    const double minutes = latinWords / 220.0 + (cjkWords / 380);
    // The seconds are cut, not rounded: 110 Latin words are 0.5 minutes, "30 SEC", and 219 give
    // "59 SEC".
    if (minutes < 1.0)
        return QStringLiteral("%1 SEC").arg(static_cast<int>(minutes * 60));
    // Halves round up here: 330 Latin words are 1.5 minutes, shown as "2 MIN".
    return QStringLiteral("%1 MIN").arg(static_cast<qint64>(std::round(minutes)));
}

QString DocInfoDialog::wordsCountText() const
{
    return m_labelWordsCount->text();
}

QString DocInfoDialog::charsCountText() const
{
    return m_labelCharsCount->text();
}

QString DocInfoDialog::linesCountText() const
{
    return m_labelLinesCount->text();
}

QString DocInfoDialog::readingTimeText() const
{
    return m_labelReadingTime->text();
}

bool DocInfoDialog::doBeforeAccepted()
{
    return true;
}
