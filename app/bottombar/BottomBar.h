#pragma once

#include "app/bottombar/BottomBarFileButton.h"
#include "utils/widgets/BorderedPanel.h"

#include <QList>

class BarButtonWidget;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QtBusyIndicator;
class ResizableElidedLabel;
class SvgButton;

// The status bar along the bottom of the main window: the toggles of the
// bottom tool pages, the progress of long jobs, the counts of the current
// document and one button for each output just exported. Requests and
// progress arrive through the signal hub and the background worker; the
// toggles report through the bar's own signals.
class BottomBar : public BorderedPanel
{
    Q_OBJECT

public:
    // Width kept free of file buttons.
    static const int FREE_SPACE = 300;
    static const int BAR_HEIGHT = 35;

    explicit BottomBar(QWidget *parent = nullptr);
    ~BottomBar() override;

    bool hasToolPageOpen() const;
    // Unchecks each checked tool-page toggle and reports it unchecked.
    void collapseToolPage();

    // Adds a button for an output written at path, newest first; a path that
    // does not exist gets no button (the export failed). True when added.
    bool insertFileButton(BottomBarFileButton::OutputType type, const QString &path);
    bool hasSpaceForNewFileButton() const;
    void hideLastVisibleFileButton();

    // Newest first, hidden ones included.
    QList<BottomBarFileButton *> fileButtons() const { return m_fileButtons; }
    BarButtonWidget *btnFind() const { return m_btnFind; }
    BarButtonWidget *btnRun() const { return m_btnRun; }
    BarButtonWidget *btnExport() const { return m_btnExport; }
    BarButtonWidget *btnPublish() const { return m_btnPublish; }
    QLabel *labelCounting() const { return m_labelCounting; }
    QWidget *panelProgress() const { return m_panelProgress; }
    QProgressBar *progressBar() const { return m_progressBar; }
    ResizableElidedLabel *labelProgressMsg() const { return m_labelProgressMsg; }

    // The delay between a click on a file button and its removal (100 ms).
    void setRemovalDelayMs(int ms) { m_removalDelayMs = ms; }

signals:
    void btnFindStateChanged(bool checked);
    void btnRunStateChanged(bool checked);
    void btnBuildStateChanged(bool checked);
    void btnPublishStateChanged(bool checked);

public slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onWordsCounted(int wordsCount, int charsCount, int blockCount);
    // No document is shown: its counts go, and a count still on its way
    // for the document shown before stays out until a tab is shown again.
    void onWordsCountNotFound();
    void onPdfFileExported(const QString &pdfFilePath);
    void onPictureFileExported(const QString &pictureFilePath);
    void onOtherFileExported(const QString &filePath);
    void onProjectPdfFilesExported(const QString &pdfFolderPath, bool singlePdf, const QString &singlePdfFilePath,
                                   bool openAfterExporting);
    void onShowProgressNotification(bool showProgressBar, const QString &initMessage);
    void onUpdateProgressNotification(const QString &message, int percent, bool done);
    void onProjectBuildRequested();
    void onProjectRunRequested();
    void onProjectPublishRequested();
    void onBtnCloseClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The job of the notice failed (a negative share): its reason stays in
    // sight, and nothing shows itself busy.
    void onProgressFailed(const QString &message);
    void buildForm();
    BarButtonWidget *createButton(const QString &text, const QString &svgFileName);
    void appleButtonStyle(BarButtonWidget *button);
    void uncheckButtonsExcept(BarButtonWidget *button);
    void onToggleClicked(BarButtonWidget *button);
    void showToggle(BarButtonWidget *button);
    void removeFileButton(BottomBarFileButton *button);
    void adjustWidgetsOnResize();
    void makeRoomFor(int extraWidth);
    void updateCountingLabel();
    int visibleFileButtonsWidth() const;
    BottomBarFileButton *lastVisibleFileButton() const;
    void closeProgressDisplay();
    static void openLocalFile(const QString &path);

    QHBoxLayout *m_rootLayout = nullptr;
    QHBoxLayout *m_layoutLeftButtons = nullptr;
    QWidget *m_panelProgress = nullptr;
    QtBusyIndicator *m_busyIndicator = nullptr;
    ResizableElidedLabel *m_labelProgressMsg = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_labelCounting = nullptr;
    SvgButton *m_btnClose = nullptr;

    QList<BottomBarFileButton *> m_fileButtons;
    BarButtonWidget *m_btnFind = nullptr;
    BarButtonWidget *m_btnRun = nullptr;
    BarButtonWidget *m_btnExport = nullptr;
    BarButtonWidget *m_btnPublish = nullptr;
    QList<BarButtonWidget *> m_toolPageButtons;

    int m_wordsCount = 0;
    int m_charsCount = 0;
    int m_linesCount = 0;
    bool m_documentShown = true;
    int m_removalDelayMs = 100;
};
