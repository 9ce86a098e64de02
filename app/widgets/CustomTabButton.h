#pragma once

#include "utils/widgets/BorderedPanel.h"

class QLabel;
class SvgWidget;

namespace Ui {
class CustomTabButton;
}

// One tab of CustomTabBar: an icon, a label and a close icon, exactly as wide
// as its contents need. A selected tab takes the selected colours; a tab in
// preview mode shows its label in italics.
class CustomTabButton : public BorderedPanel
{
    Q_OBJECT

public:
    CustomTabButton(const QString &svgFilename, const QString &text, bool previewMode, QWidget *parent = nullptr);
    ~CustomTabButton() override;

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool previewMode() const { return m_previewMode; }
    void setPreviewMode(bool previewMode);
    void setSvgFilename(const QString &svgFilename);
    QString text() const;
    // Sets the label's text; the width is not adjusted (see adjustWidth()).
    void setText(const QString &text);
    QWidget *closeIcon() const;
    QLabel *label() const;
    // Fixes the width to what the contents need.
    void adjustWidth();

    // Marks the tab as the one the keyboard works on (the bar has focus).
    void setFocusMarked(bool marked);
    bool focusMarked() const { return m_focusMarked; }

signals:
    void tabPressed();
    void tabClosingRequested();
    void contextMenuRequested(const QPoint &globalPos);

protected slots:
    void applyCurrentAppearance();
    void showCustomContextMenu(const QPoint &pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::CustomTabButton *ui;
    bool m_selected = false;
    bool m_previewMode = false;
    bool m_focusMarked = false;
};
