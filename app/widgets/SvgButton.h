#pragma once

#include "utils/widgets/SvgWidget.h"

// The flat icon button of the toolbars and panels: an SvgWidget that takes
// its colours from the current appearance and follows its changes.
class SvgButton : public SvgWidget
{
    Q_OBJECT

public:
    explicit SvgButton(QWidget *parent = nullptr);

public slots:
    void applyCurrentAppearance();
};
