/*
 * Keeps one heading of a heading tree and derives the id that links lead to from its text and
 * number. setId() makes the id at once, idStr() makes it on demand if there is none yet, and
 * toHash() gives the heading and everything below it to templates.
 */
#include "HeadingContext.h"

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
    // An id once made is kept: a later setText() does not change it until setId() or
    // generateIdStr() runs again.
    if (m_idStr.isEmpty())
        generateIdStr();
    return m_idStr;
}

void HeadingContext::generateIdStr()
{
    // Without a positive number and a text the id stays as it was, so idStr() can return an empty
    // string.
    if (m_id <= 0 || m_text.isEmpty())
        return;
    // Runs of white space and "&" become one "-"; quotes and question marks
    // go (after the runs are found, so they also end a run).
    const QString lower = m_text.toLower();
    QString id;
    id.reserve(lower.size());
    bool inRun = false;
    for (const QChar c : lower) {
        const ushort u = c.unicode();
        if (u == '&' || u == ' ' || (u >= '\t' && u <= '\r')) {
            if (!inRun)
                id.append(QLatin1Char('-'));
            inRun = true;
            continue;
        }
        inRun = false;
        if (u != '\'' && u != '"' && u != '?')
            id.append(c);
    }
    // "Q & A: What's new?" with number 3 becomes "q-a%3A-whats-new-3"; the number keeps headings
    // of equal text apart.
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
