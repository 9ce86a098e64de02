#pragma once

#include <QWidget>

namespace Ui {
class TopLeftToolbar;
}

class LayoutSwitcherButton;
class SvgButton;

// The left half of the window top bar: the column-layout switcher, the
// mind-map / text-editor toggle and a search button (hidden). It talks to the
// rest of the application only through SignalBus and the preferences.
class TopLeftToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit TopLeftToolbar(QWidget *parent = nullptr);
    ~TopLeftToolbar() override;

    bool isMindMapOn() const { return m_mindMapOn; }
    LayoutSwitcherButton *layoutSwitcherBtn() const;
    SvgButton *mindMapSwitcherBtn() const;
    SvgButton *searchBtn() const;
    void applyButtonStyle(SvgButton *button);

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onLayoutSwitcherChanged(bool leftColumnShown, bool centerColumnShown, bool rightColumnShown);
    void onMindMapViewToggled(bool on);
    void onBtnMindMapSwitcherClicked();

private:
    friend class CustomMacToolbarPrivate;

    Ui::TopLeftToolbar *ui;
    bool m_mindMapOn = false;
};
