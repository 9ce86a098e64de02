#pragma once

#include "app/widgets/CustomDialog.h"

#include <QList>
#include <QString>

class DocumentEditPanel;
class FileTask;
class OpenFileItem;
class QAction;
class QStackedWidget;
class QVBoxLayout;

// A floating, slightly transparent window in which the document of the mind
// map is edited without leaving the mind-map view. It holds one panel of each
// kind (whichever editors are registered) and shows the one that fits the
// document. It is never closed: closing and deactivation only hide it, and
// hiding writes what the panel has not saved yet.
class DocumentEditDialog : public CustomDialog
{
    Q_OBJECT

public:
    static constexpr int BASE_WIDTH = 720;
    static constexpr int BASE_HEIGHT = 480;

    explicit DocumentEditDialog(QWidget *parent = nullptr);
    ~DocumentEditDialog() override;

    void openDocument(const QString &projectPath, const OpenFileItem &item, int headingPosition);
    void scrollToHeading();
    void setTakingScreenshot(bool taking) { m_takingScreenshot = taking; }
    bool isTakingScreenshot() const { return m_takingScreenshot; }

    // The Edit menu's find and replace entries live on the main window's
    // menu bar: every dialog built after this call carries them too, so that
    // their keys reach its editor.
    static void setEditMenuActions(const QList<QAction *> &actions);

    QString projectPath() const { return m_projectPath; }
    QString filePath() const { return m_filePath; }
    // The panels; null for a kind without a registered editor.
    DocumentEditPanel *markdownPanel() const { return m_markdownPanel; }
    DocumentEditPanel *richTextPanel() const { return m_richTextPanel; }
    QStackedWidget *stackedWidget() const { return m_stackedWidget; }

public slots:
    void applyCurrentAppearance();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    DocumentEditPanel *panelOfPath(const QString &filePath) const;

    FileTask *m_fileTask;
    DocumentEditPanel *m_markdownPanel = nullptr;
    DocumentEditPanel *m_richTextPanel = nullptr;
    QVBoxLayout *m_verticalLayout = nullptr;
    QStackedWidget *m_stackedWidget = nullptr;
    QString m_projectPath;
    QString m_filePath;
    int m_headingPosition = 0;
    bool m_takingScreenshot = false;
};
