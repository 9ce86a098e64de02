#pragma once

#include <QColor>
#include <QWidget>

class SvgWidget;

namespace Ui {
class ScreenCaptureToolbar;
}

// The small dark bar under a screenshot selection: cancel, then OK at the
// right end.
class ScreenCaptureToolbar : public QWidget
{
    Q_OBJECT

public:
    static const int BUTTON_SIZE = 32;
    static const int ICON_SIZE = 22;

    explicit ScreenCaptureToolbar(QWidget *parent = nullptr);
    ~ScreenCaptureToolbar() override;

    SvgWidget *btnOk() const;
    SvgWidget *btnCancel() const;

public slots:
    void applyCurrentAppearance();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::ScreenCaptureToolbar *m_ui;
    QColor m_backgroundColor;
    QColor m_hoveredColor;
    QColor m_pressedColor;
};
