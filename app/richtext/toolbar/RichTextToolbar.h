#pragma once

#include "app/richtext/toolbar/RichTextToolbarWidget.h"

#include <QFont>

#include <functional>

class RichTextTablePopup;
class RichTextToolbarMorePopup;

// The formatting bar above the rich-text editor. It lays its controls out in
// one centred row; those that do not fit move into an overflow popup under a
// More button at the right end. It only signals; the panel keeps it showing
// the formats at the caret through the setters, which signal nothing.
class RichTextToolbar : public RichTextToolbarWidget
{
    Q_OBJECT

public:
    explicit RichTextToolbar(QWidget *parent);

    void setFont(const QFont &font);
    QFont dialogFont() const { return m_font; }
    void setTextColor(const QColor &color);
    void setTextBackground(const QColor &color);
    void setTextStyle(TextStyle textStyle);
    void setTextSize(int textSize);
    void setBoldChecked(bool checked);
    void setItalicChecked(bool checked);
    void setUnderlineChecked(bool checked);
    void setStrikeoutChecked(bool checked);
    void setUnorderedListChecked(bool checked);
    void setOrderedListChecked(bool checked);
    void setAlignment(TextAlignment alignment);

    void hideTablePopup();
    void hideMoreToolbarPopup();

    QWidget *btnMore() const;
    RichTextToolbarMorePopup *moreToolbarPopup() const { return m_moreToolbarPopup; }
    RichTextTablePopup *tablePopup() const { return m_tablePopup; }

public slots:
    void applyCurrentAppearance() override;
    void adjustToolbarWidgets();
    void layoutToolbarWidgets();
    int toolbarWidgetsWidth(const QList<QWidget *> &widgets, bool includeHidden) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void showTablePopup();
    void showMoreToolbarPopup();

private:
    void connectBtnFontSlots(SvgButton *btnFont);
    // Applies `apply` to the bar's control and to its partner in the popup.
    void applyToBoth(QWidget *control, const std::function<void(QWidget *)> &apply);

    QFont m_font;
    SvgButton *m_btnMore;
    RichTextToolbarMorePopup *m_moreToolbarPopup;
    RichTextTablePopup *m_tablePopup;
    QList<QWidget *> m_popupToolbarWidgets;
    bool m_adjusting = false;
};
