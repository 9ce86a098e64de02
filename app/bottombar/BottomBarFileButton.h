#pragma once

#include "utils/widgets/BarButtonWidget.h"

#include <QString>

class QAction;
class QMenu;
class ResizableElidedLabel;
class SvgButton;
class UserRecentChoice;

// The bottom bar's button for one output just exported: it shows the file
// name and an icon of the output's kind, opens the output when clicked, and
// offers the open actions, a reveal in the file manager and the "always open"
// choices in the menu of its chevron.
class BottomBarFileButton : public BarButtonWidget
{
    Q_OBJECT

public:
    enum OutputType : int { PdfFile = 0, Picture = 1, OtherFile = 2, PdfFolder = 3, WebsiteFolder = 4 };
    Q_ENUM(OutputType)

    // The delay between a click and the opening of the output.
    static const int OPEN_DELAY_MS = 50;

    BottomBarFileButton(OutputType outputType, const QString &filePath, QWidget *parent = nullptr);
    ~BottomBarFileButton() override;

    OutputType outputType() const { return m_outputType; }
    QString filePath() const { return m_filePath; }
    QMenu *menu() const { return m_menu; }
    ResizableElidedLabel *label() const { return m_label; }

    // The icon of a kind, empty for any other value.
    static QString iconOf(int outputType);

public slots:
    void openFileUrl();
    void openHomePage();
    void applyCurrentAppearance();
    void applyCurrentLanguage();

private:
    void initContextMenu();
    void onMenuAboutToShow();
    void onOutputClicked();
    bool hasHomePage() const;
    QAction *addAction(const char *objectName, bool checkable);

    ResizableElidedLabel *m_label;
    SvgButton *m_btnMoreActions;
    UserRecentChoice *m_choice;
    QMenu *m_menu;

    QAction *m_actOpenPdfFile = nullptr;
    QAction *m_actAlwaysOpenPdfFile = nullptr;
    QAction *m_actOpenPicture = nullptr;
    QAction *m_actAlwaysOpenPicture = nullptr;
    QAction *m_actOpenFile = nullptr;
    QAction *m_sepShowInFolder = nullptr;
    QAction *m_actShowInFolder = nullptr;
    QAction *m_actOpenPdfFolder = nullptr;
    QAction *m_actAlwaysOpenPdfFolder = nullptr;
    QAction *m_actOpenHomePage = nullptr;
    QAction *m_actOpenSiteFolder = nullptr;
    QAction *m_sepSite = nullptr;
    QAction *m_actAlwaysOpenHomePage = nullptr;
    QAction *m_actAlwaysOpenSiteFolder = nullptr;

    OutputType m_outputType;
    QString m_filePath;
};
