#pragma once

#include "utils/widgets/BorderedPanel.h"

#include <QTextDocument>

class CustomCheckBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
class SvgButton;
class SvgWidget;

// The find and replace bar above a document editor: finds the search text
// with "Match Case" and "Words" (whole words), moves the selection to the
// next or previous match wrapping around the document's ends, replaces one
// or all matches, and highlights the matches on screen.
//
// The highlight is drawn as the editor's extra selections, which are not part
// of the document: it never changes the user's text formats, the saved file
// or the undo history.
class FindReplacePanel : public BorderedPanel
{
    Q_OBJECT

public:
    // The background of a highlighted match.
    static const QColor HIGHLIGHT_COLOR;

    explicit FindReplacePanel(QWidget *parent = nullptr);

    void setTextEdit(QTextEdit *textEdit);
    QLineEdit *lineEditFind() const { return m_lineEditFind; }
    QLineEdit *lineEditReplace() const { return m_lineEditReplace; }

    void showFind(const QString &text);
    void showFindAndReplace(const QString &text);

    // The match-case and whole-word options, for the host's menus and tests.
    bool matchCase() const;
    void setMatchCase(bool on);
    bool wholeWords() const;
    void setWholeWords(bool on);

public slots:
    // Refreshes the search text and the highlight of the matches in view.
    void findText();
    void nextOccurrence();
    void prevOccurrence();
    void replace();
    void replaceAll();

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();

private:
    QTextDocument::FindFlags findFlags() const;
    void findOccurrence(bool forward);
    void syncFindReplaceLineEditWidth();
    void setHighlight(const QList<QTextCursor> &matches);
    void showPanel(bool withReplace, const QString &text);

    QWidget *m_editorPanelFind;
    QLineEdit *m_lineEditFind;
    SvgButton *m_btnPrev;
    SvgButton *m_btnNext;
    SvgWidget *m_separator;
    CustomCheckBox *m_checkBoxMatchCase;
    CustomCheckBox *m_checkBoxWords;
    SvgButton *m_btnClose;
    QWidget *m_editorPanelReplace;
    QLineEdit *m_lineEditReplace;
    QPushButton *m_btnReplace;
    QPushButton *m_btnReplaceAll;

    QTextEdit *m_textEdit = nullptr;
    QString m_searchText;
};
