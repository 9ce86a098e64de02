#pragma once

#include "tidytree/theme/TreeCanvasTheme.h"
#include "tidytree/theme/TreeItemTheme.h"

#include <QWidget>

class SvgButton;

// The small edit button the mind map shows at the right end of the topic under
// the mouse. It takes the colour of the topic's box, so that it looks part of
// the topic; a click asks the map to open the topic's section for editing.
class MindMapEditingPopup : public QWidget
{
    Q_OBJECT

public:
    explicit MindMapEditingPopup(QWidget *parent = nullptr);

    void setTheme(const TreeCanvasTheme &canvasTheme, const TreeItemTheme &itemTheme);
    void setDocFilePath(const QString &filePath) { m_docFilePath = filePath; }
    SvgButton *editingButton() const { return m_btnEditing; }

signals:
    void btnEditingClicked();

public slots:
    void applyCurrentAppearance();
    void applySvgButtonStyle(SvgButton *button);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SvgButton *m_btnEditing;
    QString m_docFilePath;
    TreeCanvasTheme m_canvasTheme;
    TreeItemTheme m_itemTheme;
};
