#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class SvgButton;

// One entry of a theme list: the sample map drawn in the theme, with the
// theme's name below. Clicks are announced on the signal hub: releasing the
// thumbnail selects its theme; the copy icon (built-in themes) asks for a
// duplicate, the edit icon (the user's themes) asks to edit it.
class MindMapThemeThumbnail : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MARGIN = 10;

    MindMapThemeThumbnail(const QPixmap &pixmap, const QString &themeName, QWidget *parent = nullptr);

    QString themeName() const { return m_themeName; }
    QPixmap themePixmap() const { return m_pixmap; }
    void setThemePixmap(const QPixmap &pixmap);
    SvgButton *copyIcon() const { return m_copyIcon; }
    SvgButton *editIcon() const { return m_editIcon; }
    QLabel *nameLabel() const { return m_nameLabel; }

    bool hovered() const { return m_hovered; }
    bool pressed() const { return m_pressed; }
    bool selected() const { return m_selected; }
    void setHovered(bool hovered);
    void setPressed(bool pressed);
    void setSelected(bool selected);

public slots:
    void applyCurrentAppearance();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setNameColor(bool highlighted);
    void placeIcons();

    QString m_themeName;
    QPixmap m_pixmap;
    QLabel *m_pixmapLabel;
    QLabel *m_nameLabel;
    SvgButton *m_copyIcon;
    SvgButton *m_editIcon;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_selected = false;
};
