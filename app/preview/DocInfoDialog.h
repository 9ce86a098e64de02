#pragma once

#include "app/widgets/CustomDialog.h"

class QDialogButtonBox;
class QLabel;

// "Document Information": word, character and line counts and the reading
// time of a document as saved on disk.
class DocInfoDialog : public CustomDialog
{
    Q_OBJECT

public:
    DocInfoDialog(const QString &filePath, QWidget *parent = nullptr);

    // 220 Latin words or 380 CJK words a minute: "%1 SEC" under a minute,
    // else "%1 MIN" rounded to the nearest minute.
    static QString readingTime(int latinWords, int cjkWords);

    QString wordsCountText() const;
    QString charsCountText() const;
    QString linesCountText() const;
    QString readingTimeText() const;

protected:
    bool doBeforeAccepted() override;

private:
    QLabel *addRow(const QString &caption, const QString &captionName, const QString &valueName);

    QString m_filePath;
    QLabel *m_labelWordsCount = nullptr;
    QLabel *m_labelCharsCount = nullptr;
    QLabel *m_labelLinesCount = nullptr;
    QLabel *m_labelReadingTime = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
};
