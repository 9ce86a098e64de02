#pragma once

#include "utils/widgets/BorderedPanel.h"

class SvgWidget;

namespace Ui {
class CustomTabButtonFlat;
}

// One tab of the flat tab bar of open documents: the document's icon, its
// name elided to the space there is, and a close icon shown only while the
// pointer is over the tab. It reports presses, close requests and context-menu
// requests; the bar turns them into tab indexes.
class CustomTabButtonFlat : public BorderedPanel
{
    Q_OBJECT

public:
    CustomTabButtonFlat(const QString &svgFilename, const QString &text, QWidget *parent = nullptr);
    ~CustomTabButtonFlat() override;

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    void setSvgFilename(const QString &svgFilename);
    QString text() const;
    void setText(const QString &text);
    SvgWidget *closeIcon() const;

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
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::CustomTabButtonFlat *ui;
    bool m_selected = false;
    bool m_focusMarked = false;
};
