#pragma once

#include <QList>
#include <QString>

// One operation of a difference between two texts: a deleted, inserted or
// unchanged run of text.
class QtDiff
{
public:
    // Numbered like the difference engine's operations.
    enum Operation { DELETE = 0, INSERT = 1, EQUAL = 2 };

    QtDiff() = default;
    QtDiff(Operation operation, const QString &text);

    Operation operation() const { return m_operation; }
    QString text() const { return m_text; }

    // "Diff(INSERT,"a¶")": the operation's name and the text with every line
    // feed shown as a pilcrow, for logs.
    QString toString() const;

    bool operator==(const QtDiff &other) const;
    bool operator!=(const QtDiff &other) const { return !(*this == other); }

private:
    Operation m_operation = EQUAL;
    QString m_text;
};
