/*
 * Builds a floating bar of two panels, format buttons and a link box, of which one shows at a
 * time. Format buttons re-emit their release as a signal of the toolbar; the link button switches
 * to the box, and Return there emits the address. Focus moves to the line edit when the box opens
 * and back to m_editor when the box is closed, confirmed or escaped. Both panels share one layout,
 * so the size hint follows whichever is visible, and each switch has to resize the bar. The owner
 * places the bar and calls resetToolbar() to start again from the buttons.
 */
#include "app/widgets/TextFormatToolbar.h"

#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/WorkspacePopupStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/widgets/SvgWidget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>

namespace {
// The height is used twice, as the layout's bottom margin and as the strip where paintEvent()
// draws the triangle; the two must agree or the buttons would overlap the tip.
constexpr int kTextFormatToolbarTipHeight = 6;
constexpr int kTextFormatToolbarTipWidth = 12;
} // namespace

TextFormatToolbar::TextFormatToolbar(QTextEdit *editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
{
    // Creates the buttons before the toolbar connects to currentAppearanceChanged. Each SvgButton
    // connects in its own constructor, so on a change it resets its colours first and the popup
    // style of applyCurrentAppearance() comes after and stays.
    setupForm();
    connect(SignalBus::get(), &SignalBus::escKeyPressed, this, &TextFormatToolbar::onEscapeActivated);
    m_lineEditLink->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Hidden before the resize at the end, so that the first size counts the buttons alone.
    m_linkPanel->hide();
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &TextFormatToolbar::applyCurrentAppearance);

    // Pairs each button with the toolbar signal it triggers, so a new plain format button needs
    // one more row here. The link button is left out because it opens the box instead of emitting.
    const QList<QPair<SvgButton *, void (TextFormatToolbar::*)()>> formatButtons = {
        {m_btnBold, &TextFormatToolbar::formatBoldClicked},
        {m_btnItalic, &TextFormatToolbar::formatItalicClicked},
        {m_btnStrikeout, &TextFormatToolbar::formatStrikeoutClicked},
        {m_btnHeadingOn, &TextFormatToolbar::formatHeadingOnClicked},
        {m_btnHeadingOff, &TextFormatToolbar::formatHeadingOffClicked},
        {m_btnQuote, &TextFormatToolbar::formatQuoteClicked},
    };
    for (const auto &entry : formatButtons) {
        // Copied out of the entry because the lambda outlives this local list.
        const auto signal = entry.second;
        connect(entry.first, &SvgWidget::mouseReleased, this, [this, signal]() { emit(this->*signal)(); });
    }
    connect(m_btnLink, &SvgWidget::mouseReleased, this, &TextFormatToolbar::onBtnLinkClicked);
    connect(m_lineEditLink, &QLineEdit::returnPressed, this, &TextFormatToolbar::onLineEditLinkReturnPressed);
    connect(m_btnCloseLink, &SvgWidget::mouseReleased, this, &TextFormatToolbar::onBtnCloseLinkClicked);
    resize(sizeHint());
}

TextFormatToolbar::~TextFormatToolbar() = default;

// The layout must already be installed on its panel, which becomes the button's parent. The icon
// is a bare name: "editor_bold" becomes ":/icons/editor_bold.svg".
SvgButton *TextFormatToolbar::addButton(QHBoxLayout *layout, const char *objectName, const char *icon)
{
    auto *button = new SvgButton(layout->parentWidget());
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFixedSize(20, 20);
    button->setIconSize(20, 20);
    button->setSvgFilename(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(icon)));
    layout->addWidget(button);
    return button;
}

void TextFormatToolbar::setupForm()
{
    setObjectName(QStringLiteral("TextFormatToolbar"));
    resize(437, 43);
    setWindowTitle(tr("Form"));

    auto *outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_3"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, kTextFormatToolbarTipHeight);

    m_buttonPanel = new QWidget(this);
    m_buttonPanel->setObjectName(QStringLiteral("buttonPanel"));
    auto *buttons = new QHBoxLayout(m_buttonPanel);
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(5);
    buttons->setContentsMargins(10, 8, 10, 8);
    m_btnBold = addButton(buttons, "btnBold", "editor_bold");
    m_btnItalic = addButton(buttons, "btnItalic", "editor_italic");
    m_btnStrikeout = addButton(buttons, "btnStrikeout", "editor_strikeout");
    m_btnLink = addButton(buttons, "btnLink", "editor_link");
    m_separator = new SvgWidget(m_buttonPanel);
    m_separator->setObjectName(QStringLiteral("separator"));
    m_separator->setFixedSize(10, 20);
    m_separator->setIconSize(1, 20);
    m_separator->setSvgFilename(QStringLiteral(":/icons/toolbar_separator.svg"));
    buttons->addWidget(m_separator);
    m_btnHeadingOn = addButton(buttons, "btnHeadingOn", "editor_heading_on");
    m_btnHeadingOff = addButton(buttons, "btnHeadingOff", "editor_heading_off");
    m_btnQuote = addButton(buttons, "btnQuote", "editor_quote");
    outer->addWidget(m_buttonPanel);

    m_linkPanel = new QWidget(this);
    m_linkPanel->setObjectName(QStringLiteral("linkPanel"));
    auto *link = new QHBoxLayout(m_linkPanel);
    link->setObjectName(QStringLiteral("horizontalLayout_2"));
    link->setSpacing(0);
    link->setContentsMargins(6, 6, 6, 6);
    m_lineEditLink = new QLineEdit(m_linkPanel);
    m_lineEditLink->setObjectName(QStringLiteral("lineEditLink"));
    m_lineEditLink->setFixedSize(200, 25);
    m_lineEditLink->setFrame(false);
    m_lineEditLink->setPlaceholderText(tr("Paste or type a link..."));
    link->addWidget(m_lineEditLink, 1);
    m_btnCloseLink = addButton(link, "btnCloseLink", "close");
    // Overrides the 20-pixel icon size from addButton(), so the cross is drawn smaller inside the
    // same 20-pixel button.
    m_btnCloseLink->setIconSize(18, 18);
    outer->addWidget(m_linkPanel);
}

void TextFormatToolbar::applyButtonStyle(SvgButton *button)
{
    WorkspacePopupStyle::applyButtonStyle(button);
}

void TextFormatToolbar::applyCurrentAppearance()
{
    // Has to list each SvgButton of both panels; one left out would keep the general button
    // colours on the popup's background.
    for (SvgButton *button : {m_btnBold, m_btnItalic, m_btnStrikeout, m_btnLink, m_btnHeadingOn, m_btnHeadingOff,
                              m_btnQuote, m_btnCloseLink})
        applyButtonStyle(button);
    m_separator->setSvgColorNormal(Appearance::current()->workspacePopupIconColorDisabled);
    update();
}

void TextFormatToolbar::switchPanelKeepingTip(bool linkPanel)
{
    const QRect before = geometry();
    m_buttonPanel->setVisible(!linkPanel);
    m_linkPanel->setVisible(linkPanel);
    // Both visibilities are set by now: the layout leaves hidden panels out of the size hint, so
    // measuring earlier would give the wrong width.
    resize(sizeHint());
    const int w = width();
    const int h = height();
    // Suppose the bar was at left 100, 300 wide, with its bottom at 92, and is now 240 wide and 37
    // high. The new left is 100 + 150 - 120 = 130, so the centre stays at 250, and the new top is
    // 92 - 36 = 56. QRect::bottom() is top + height - 1, hence h - 1.
    move(before.left() + (before.right() - before.left() + 1) / 2 - w / 2, before.bottom() - (h - 1));
}

void TextFormatToolbar::showLinkInputBox(const QString &link)
{
    // The panel is shown before the focus is set, because a widget that is not visible cannot take
    // the focus at once.
    switchPanelKeepingTip(true);
    m_lineEditLink->setText(link);
    m_lineEditLink->setFocus(Qt::OtherFocusReason);
}

// Return and Escape hide the whole bar with the link panel still open and its text in place; this
// undoes that for the next use. The top left corner stays, so after a change of width the tip is
// no longer centred where it was, and the caller has to place the bar.
void TextFormatToolbar::resetToolbar()
{
    m_buttonPanel->show();
    m_lineEditLink->clear();
    m_linkPanel->hide();
    resize(sizeHint());
}

void TextFormatToolbar::giveFocusBack()
{
    // The QPointer turns null when the editor is destroyed, so a toolbar that outlives it skips
    // the focus.
    if (m_editor)
        m_editor->setFocus(Qt::OtherFocusReason);
}

void TextFormatToolbar::onBtnLinkClicked()
{
    showLinkInputBox(QString());
}

bool TextFormatToolbar::linkInputBoxShown() const
{
    // Asks for the panel's own hidden flag. isVisible() would also be false whenever the toolbar
    // itself is hidden, even with the link box open.
    return !m_linkPanel->isHidden();
}

void TextFormatToolbar::onLineEditLinkReturnPressed()
{
    const QString link = m_lineEditLink->text();
    hide();
    giveFocusBack();
    // Emitted last, so a receiver finds the bar hidden and the focus already requested for the
    // editor. An empty box emits an empty string; what that means is up to the receiver.
    emit formatLinkEntered(link);
}

void TextFormatToolbar::onBtnCloseLinkClicked()
{
    // The typed text stays in the hidden box, but the link button opens it with an empty string,
    // so it does not come back.
    switchPanelKeepingTip(false);
    giveFocusBack();
}

void TextFormatToolbar::onEscapeActivated()
{
    // The signal comes from the shared bus and reaches hidden toolbars too; without this check one
    // of them would pull the focus to its own editor.
    if (!isVisible())
        return;
    QtLog::debug() << "TextFormatToolbar::onEscapeActivated...";
    hide();
    giveFocusBack();
}

void TextFormatToolbar::paintEvent(QPaintEvent *event)
{
    const QColor color = Appearance::current()->workspacePopupBackground;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color);
    painter.setBrush(color);
    const int w = width();
    const int h = height();
    painter.drawRoundedRect(QRect(0, 0, w, h - kTextFormatToolbarTipHeight), 3, 3);
    // The left end of the triangle's base. For a width of 300 this is 144, so the base runs from
    // 144 to 156 and the tip lies at 150 on the bottom edge.
    const int a = (w - kTextFormatToolbarTipWidth) / 2;
    const QPoint tip[3] = {QPoint(a, h - kTextFormatToolbarTipHeight),
                           QPoint(a + kTextFormatToolbarTipWidth, h - kTextFormatToolbarTipHeight), QPoint(w / 2, h)};
    painter.drawPolygon(tip, 3);
    // Ended by hand, so that no painter is active on the widget when the base handler runs.
    painter.end();
    QWidget::paintEvent(event);
}
