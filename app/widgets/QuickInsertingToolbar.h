#pragma once

#include "app/editing/editor/DocumentEditAddOns.h"

class SvgButton;

// The narrow vertical bar a Markdown editor shows to the left of an empty
// line: insert image, insert screenshot and insert table. It paints itself
// as a bubble with an arrow on its right side pointing at the caret's line
// and only reports clicks; the editor decides when and where it shows.
class QuickInsertingToolbar : public AbstractQuickInsertingToolbar
{
    Q_OBJECT

public:
    // Room on the right for the arrow, and the arrow's shape.
    static constexpr int ARROW_STRIP_WIDTH = 8;
    static constexpr int ARROW_TIP_OFFSET = 14;
    static constexpr int ARROW_HALF_HEIGHT = 6;

    explicit QuickInsertingToolbar(QWidget *parent = nullptr);

    void setArrowAtTop(bool atTop) override;
    bool arrowAtTop() const { return m_arrowAtTop; }
    // Where the arrow points, in the toolbar's coordinates.
    QPoint arrowTip() const;

    SvgButton *btnInsertImage() const { return m_btnInsertImage; }
    SvgButton *btnInsertScreenshot() const { return m_btnInsertScreenshot; }
    SvgButton *btnInsertTable() const { return m_btnInsertTable; }

    // Lets every editor made from now on carry this toolbar.
    static void registerWithEditors();

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();

private:
    void setupForm();
    SvgButton *addButton(const char *objectName, const QString &icon);

    SvgButton *m_btnInsertImage = nullptr;
    SvgButton *m_btnInsertScreenshot = nullptr;
    SvgButton *m_btnInsertTable = nullptr;
    bool m_arrowAtTop = true;
};
