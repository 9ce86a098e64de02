#pragma once

#include <QWidget>

class MindMapThemeThumbnailsScrollArea;

// The popup beside the map's toolbar that lists the theme thumbnails. A
// released thumbnail announces its theme on the signal hub; the popup has no
// signal of its own.
class MindMapThemeSelectionPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MARGIN = 8;

    explicit MindMapThemeSelectionPanel(const QString &themeName, QWidget *parent = nullptr);
    ~MindMapThemeSelectionPanel() override;

    MindMapThemeThumbnailsScrollArea *thumbnailList() const { return m_scrollArea; }
    bool arrowLeft() const { return m_arrowLeft; }
    void setArrowLeft(bool arrowLeft);
    // Fixes the size to the list's contents, within the parent's height.
    void adjustSizeAndMargins();
    void refreshThumbnails();
    void selectTheme(const QString &themeName);

public slots:
    void applyCurrentAppearance();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MindMapThemeThumbnailsScrollArea *m_scrollArea;
    bool m_arrowLeft = true;
};
