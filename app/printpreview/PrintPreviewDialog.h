#pragma once

#include <QDialog>

class PrintPreviewPanel;

// The modal print preview of a rich-text document: the page preview with its
// toolbar. Made for one preview; not reused after it has closed.
class PrintPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PrintPreviewDialog(QWidget *parent = nullptr);

    void setHtml(const QString &html);
    PrintPreviewPanel *printPreviewPanel() const { return m_printPreviewPanel; }

private slots:
    void onWindowCloseMenuSelected();
    void onWindowCloseAllMenuSelected();

private:
    PrintPreviewPanel *m_printPreviewPanel;
};
