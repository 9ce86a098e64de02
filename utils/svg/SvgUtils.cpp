/*
 * Recolours SVG with text patterns, without parsing the XML, and draws it through QSvgRenderer. A
 * whole icon passes from svgContent() through recolor() to toPixmap() and toIcon(), while the
 * updates by id change a single style colour. Failures travel along as empty values: no bytes,
 * then a null pixmap, then a null icon.
 */
#include "utils/svg/SvgUtils.h"

#include "utils/QtLog.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

QString replaceStyleColor(const QString &svgText, const QString &id, const QString &property,
                          const QColor &color)
{
    // The id is matched literally: a name such as "a.b" must not match "axb".
    const QRegularExpression pattern(
        QStringLiteral("(<[a-zA-z]+\\s+id=\"%1\"[^<>]*%2:)(#[a-f0-9]{3,6})")
            .arg(QRegularExpression::escape(id), property));
    QString result = svgText;
    // Group 1 puts back everything up to the colon, so only the colour changes: for red, fill:#000
    // becomes fill:#ff0000. Text without a match comes back as it was.
    result.replace(pattern, QStringLiteral("\\1") + color.name());
    return result;
}

} // namespace

QByteArray SvgUtils::svgContent(const QString &filePath, const QColor &color)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QtLog::critical() << "Could not open the SVG file for reading: " << filePath;
        return QByteArray();
    }
    QTextStream stream(&file);
    // Without a codec set, Qt 5 would decode the file in the system locale's encoding.
    stream.setCodec("UTF-8");
    const QString text = stream.readAll();
    if (!color.isValid())
        return text.toUtf8();
    return recolor(text, color).toUtf8();
}

QString SvgUtils::recolor(const QString &svgText, const QColor &color)
{
    static const QRegularExpression fillAttribute(
        QStringLiteral("\\s+fill=['\"](#[A-Fa-f0-9]{6,};?)['\"]\\s*"));
    static const QRegularExpression fillOnlyStyle(
        QStringLiteral("\\s+style=['\"]fill:#[A-Fa-f0-9]{6,};?['\"]\\s*"));
    const QString name = color.name();
    QString text = svgText;
    // Fills are removed before the root gets its own, since this pattern would match that new
    // attribute too. The space left behind keeps the neighbouring attributes apart; fill="none"
    // does not match and stays.
    text.replace(fillAttribute, QStringLiteral(" "));
    text.replace(fillOnlyStyle, QStringLiteral(" "));
    // Shapes left without a fill inherit this one from the root element.
    text.replace(QStringLiteral("<svg"), QStringLiteral("<svg fill=\"%1\"").arg(name), Qt::CaseInsensitive);
    text.replace(QStringLiteral("stroke:#000;"), QStringLiteral("stroke:%1;").arg(name), Qt::CaseInsensitive);
    return text;
}

QString SvgUtils::updateFillColor(const QString &svgText, const QString &id, const QColor &color)
{
    return replaceStyleColor(svgText, id, QStringLiteral("fill"), color);
}

QString SvgUtils::updateStrokeColor(const QString &svgText, const QString &id, const QColor &color)
{
    return replaceStyleColor(svgText, id, QStringLiteral("stroke"), color);
}

QPixmap SvgUtils::toPixmap(const QByteArray &svg, QPainter::CompositionMode mode)
{
    QSvgRenderer renderer(svg);
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
    // Data that does not load has no valid default size, which makes the image null; painting on
    // it would fail.
    if (image.isNull())
        return QPixmap();
    // A new QImage holds uninitialised pixels, which would show wherever the drawing leaves gaps.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(mode);
    renderer.render(&painter);
    painter.end();
    return QPixmap::fromImage(image);
}

QIcon SvgUtils::toIcon(const QByteArray &svg, QPainter::CompositionMode mode)
{
    return QIcon(toPixmap(svg, mode));
}

QIcon SvgUtils::recoloredIcon(const QString &filePath, const QColor &color)
{
    return toIcon(svgContent(filePath, color));
}
