/*
 * Covers the widget with an almost clear wash and paints a darker rounded box with a translated
 * message near its top. The box is measured with the same font and text that paintEvent() draws,
 * so it fits the message in each language.
 */
#include "app/mindmap/panel/MindMapProgressLayer.h"

#include "appearance/scheme/Appearance.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
const char *const QY_PROGRESS_SHADE = "#313131";
} // namespace

MindMapProgressLayer::MindMapProgressLayer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MindMapProgressLayer"));
}

QString MindMapProgressLayer::message()
{
    return tr("Updating mind map...");
}

QFont MindMapProgressLayer::messageFont() const
{
    QFont font = this->font();
    font.setPixelSize(16);
    return font;
}

QRect MindMapProgressLayer::messageBoxRect(int layerWidth) const
{
    const QFontMetrics metrics(messageFont());
    const int textWidth = metrics.horizontalAdvance(message());
    // The text gets 30 pixels of room at each side and 15 above and below: text 140 wide in a
    // layer of 600 gives a box 200 wide at x = 200.
    return QRect((layerWidth - textWidth - 60) / 2, 20, textWidth + 60, metrics.height() + 30);
}

void MindMapProgressLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor shade{QLatin1String(QY_PROGRESS_SHADE)};
    shade.setAlphaF(0.01);
    painter.fillRect(rect(), shade);
    painter.setFont(messageFont());
    const QRect box = messageBoxRect(width());
    shade.setAlphaF(0.8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawRoundedRect(box, 3, 3);
    // The box was filled without a pen, so the text needs one set here.
    if (const Appearance *appearance = Appearance::current())
        painter.setPen(appearance->colorOrange);
    painter.drawText(box, Qt::AlignCenter, message());
}
