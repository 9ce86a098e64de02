#pragma once

#include <QWidget>

class SvgWidget;

namespace Ui {
class EditorContainer;
}

// The surface a document panel places its editor on. It carries a small bar
// of two icons in its top right corner (the document's mind map, the
// document information) that shows while the mouse is near the top or the
// right edge.
class EditorContainer : public QWidget
{
    Q_OBJECT

public:
    static const int ICON_SIZE;
    static const int ICONS_BAR_MARGIN;

    explicit EditorContainer(QWidget *parent = nullptr);
    ~EditorContainer() override;

    QWidget *iconsBar() const { return m_iconsBar; }
    SvgWidget *iconMindMap() const { return m_iconMindMap; }
    SvgWidget *iconDocInfo() const { return m_iconDocInfo; }
    void adjustIconsBarGeometry();
    // Shows the icons bar (raised above the editor) when the point, in the
    // container's coordinates, lies in the top or the right hot zone; hides
    // it otherwise.
    void showOrHideIconsBar(const QPoint &pos);

public slots:
    void applyCurrentAppearance();
    void onMouseEnterInIconMindMap();
    void onMouseLeaveInIconMindMap();
    void onMousePressedInIconMindMap();
    void onMouseReleasedInIconMindMap();
    void onMouseEnterInIconDocInfo();
    void onMouseLeaveInIconDocInfo();
    void onMousePressedInIconDocInfo();
    void onMouseReleasedInIconDocInfo();
    void onMouseLeaveEditorContainer();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Ui::EditorContainer *ui;
    QWidget *m_iconsBar;
    SvgWidget *m_iconMindMap;
    SvgWidget *m_iconDocInfo;
};
