/*
 * Holds one operation with its text and gives it a readable form for logs; two objects are equal
 * when both operation and text are.
 */
#include "utils/diff/QtDiff.h"

QtDiff::QtDiff(Operation operation, const QString &text)
    : m_operation(operation)
    , m_text(text)
{
}

QString QtDiff::toString() const
{
    QString name;
    switch (m_operation) {
    case DELETE:
        name = QStringLiteral("DELETE");
        break;
    case INSERT:
        name = QStringLiteral("INSERT");
        break;
    case EQUAL:
        name = QStringLiteral("EQUAL");
        break;
    }
    // Line feeds are replaced in a copy, so m_text keeps its own.
    QString shown = m_text;
    shown.replace(QLatin1Char('\n'), QChar(0x00B6));
    return QStringLiteral("Diff(") + name + QStringLiteral(",\"") + shown + QStringLiteral("\")");
}

bool QtDiff::operator==(const QtDiff &other) const
{
    return m_operation == other.m_operation && m_text == other.m_text;
}
