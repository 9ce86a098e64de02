#pragma once

#include <QWidget>

// The translucent layer laid over the mind map while a section edit is being
// applied, with the message "Updating mind map..." in a box at its top.
class MindMapProgressLayer : public QWidget
{
    Q_OBJECT

public:
    explicit MindMapProgressLayer(QWidget *parent = nullptr);

    static QString message();
    // The message box's rectangle in a layer of that width.
    QRect messageBoxRect(int layerWidth) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont messageFont() const;
};
