#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QToolBar>

class LayoutSwitcherButton;
class ProjectsTreeModel;
class QAbstractItemModel;
class QMainWindow;
class QWidget;
class ResizableElidedLabel;
class SvgButton;
class ToolbarItem;
class TopLeftToolbar;
class TopRightToolbar;

// Builds and runs the window top bar for CustomMacToolbar: a fixed tool bar in
// the main window's top area holding the logo, the left widget toolbar
// (layout switcher, mind-map switcher, search), the centred title and the
// right widget toolbar (run, stop, publish, export, account).
//
// The bar is also seen as a list of thirteen items in a fixed order (see
// Position). An item is in the bar while its widget is shown; the visible
// index of an item is the number of items before it that are in the bar.
// Only the search, layout switcher and stop items ever leave it.
class CustomMacToolbarPrivate : public QObject
{
    Q_OBJECT

public:
    enum Position {
        Logo = 0,
        Search,
        MindMapSwitcher,
        LayoutSwitcher,
        LeadingFlexibleSpace,
        Title,
        TrailingFlexibleSpace,
        Run,
        Stop,
        Publish,
        Export,
        Space,
        Account,
        ItemCount
    };

    CustomMacToolbarPrivate(ProjectsTreeModel *projectsTreeModel, QAbstractItemModel *openFilesModel,
                            QMainWindow *mainWindow, QObject *parent);
    ~CustomMacToolbarPrivate() override;

    QToolBar *toolBar() const { return m_toolBar; }
    QWidget *barWidget() const { return m_barWidget; }
    TopLeftToolbar *leftToolbar() const { return m_leftToolbar; }
    TopRightToolbar *rightToolbar() const { return m_rightToolbar; }
    LayoutSwitcherButton *layoutSwitcher() const;

    QList<ToolbarItem *> items() const { return m_items; }
    ToolbarItem *item(Position position) const { return m_items.value(position); }
    // The items in the bar, in order.
    QList<ToolbarItem *> visibleItems() const;
    // -1 for an item not in the list.
    int visibleIndexOf(ToolbarItem *item) const;
    void hideToolbarItem(ToolbarItem *item);
    void showToolbarItem(ToolbarItem *item);

    void setWindowTitle(const QString &title);
    QString windowTitle() const;
    void changeTitleBarColor(double red, double green, double blue);
    void toggleToolbarShown();
    bool isMindMapOn() const;
    void setLeftColumnVisible(bool visible);
    void setCenterColumnVisible(bool visible);
    void setRightColumnVisible(bool visible);
    void updateRunStopButtons(bool hovered);
    bool isProjectRunning() const;
    QString currentProjectPath() const;
    void updateMindMapButtonTooltip();

public slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onLayoutSwitcherChanged(bool leftColumnShown, bool centerColumnShown, bool rightColumnShown);
    void onMindMapViewToggled(bool on);
    void onBtnLogoClicked();
    void onBtnSearchClicked();
    void onBtnMindMapClicked();
    void onBtnRunClicked();
    void onBtnStopClicked();
    void onBtnPublishClicked();
    void onBtnAccountClicked();
    void onExportAsWebsite();
    void onExportAsPdfFiles();

private:
    ToolbarItem *addItem(int kind, const QString &identifier, QWidget *widget);

    QMainWindow *m_mainWindow;
    // Owned by the window too, which may go first.
    QPointer<QToolBar> m_toolBar;
    QWidget *m_barWidget;
    SvgButton *m_logoButton;
    TopLeftToolbar *m_leftToolbar;
    ResizableElidedLabel *m_titleLabel;
    TopRightToolbar *m_rightToolbar;
    QList<ToolbarItem *> m_items;
};
