#pragma once

#include <QWidget>

class QLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace Ui {
class CustomToolPage;
}

// The frame of the tool pages shown in a pane beside or below the editor: a
// header with a title, room for extra controls and a hide button, an optional
// narrow bar on the left for page commands, and a body that the page fills.
// While the body has nothing to show, the page can paint a centred message.
//
// The hide button hides nothing itself: it asks, through the signal bus, that
// the tool page at the page's position be hidden. It is reached with Tab and
// pressed with Space or Return too.
class CustomToolPage : public QWidget
{
    Q_OBJECT

public:
    // Any other value is shown as Bottom.
    enum ToolPagePosition : int { Left = 0, Right = 1, Bottom = 2 };
    Q_ENUM(ToolPagePosition)

    explicit CustomToolPage(QWidget *parent = nullptr);
    ~CustomToolPage() override;

    void setPageTitle(QWidget *title);
    QWidget *header() const;
    QHBoxLayout *headerContentLayout() const;
    QWidget *btnHide() const;
    QHBoxLayout *containerLayout() const;
    QWidget *leftBar() const;
    QLayout *leftBarContentLayout() const;
    void setLeftBarVisible(bool visible);

    ToolPagePosition toolPagePosition() const { return m_toolPagePosition; }
    void setToolPagePosition(ToolPagePosition position);

    QString emptyMessage() const { return m_emptyMessage; }
    void setEmptyMessage(const QString &message);
    void clearEmptyMessage();

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();

private:
    void requestHiding();

    Ui::CustomToolPage *ui;
    ToolPagePosition m_toolPagePosition = Left;
    QString m_emptyMessage;
};
