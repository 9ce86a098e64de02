#include "HeadingContext.h"

#include <QRegularExpression>
#include <QUrl>
#include <QVariantList>

HeadingContext::HeadingContext()
    : m_children(std::make_shared<HeadingList>())
{
}

void HeadingContext::setId(int id)
{
    m_id = id;
    generateIdStr();
}

QString HeadingContext::idStr()
{
    if (m_idStr.isEmpty())
        generateIdStr();
    return m_idStr;
}

void HeadingContext::generateIdStr()
{
    if (m_id <= 0 || m_text.isEmpty())
        return;
    static const QRegularExpression separators(QStringLiteral("([\\s&]+)"), QRegularExpression::MultilineOption);
    QString id = m_text.toLower();
    id.replace(separators, QStringLiteral("-"));
    id.remove(QLatin1Char('\''));
    id.remove(QLatin1Char('"'));
    id.remove(QLatin1Char('?'));
    m_idStr = QString::fromLatin1(QUrl::toPercentEncoding(id)) + QLatin1Char('-') + QString::number(m_id);
}

void HeadingContext::addChild(const std::shared_ptr<HeadingContext> &child)
{
    if (!m_children)
        m_children = std::make_shared<HeadingList>();
    m_children->push_back(child);
}

QVariantHash HeadingContext::toHash()
{
    QVariantHash hash;
    if (!m_text.isEmpty())
        hash.insert(QStringLiteral("text"), m_text);
    hash.insert(QStringLiteral("id"), m_id);
    hash.insert(QStringLiteral("idStr"), idStr());
    hash.insert(QStringLiteral("level"), m_level);
    if (hasChildren()) {
        QVariantList children;
        for (const auto &child : *m_children)
            children << child->toHash();
        hash.insert(QStringLiteral("children"), children);
    }
    hash.insert(QStringLiteral("hasChildren"), hasChildren());
    return hash;
}
