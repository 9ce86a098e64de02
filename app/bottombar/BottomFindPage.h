#pragma once

#include "app/widgets/CustomToolPage.h"

class QLabel;

// The bottom tool page titled "Find"; it has no content of its own.
class BottomFindPage : public CustomToolPage
{
    Q_OBJECT

public:
    explicit BottomFindPage(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_labelTitle; }

private:
    QLabel *m_labelTitle;
};
