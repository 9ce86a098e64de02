#pragma once

#include <QVector>

// Hands out one shared copy of values that repeat: the value equal to one
// of the last few handed out is that one (an implicitly shared Qt value then
// holds no data of its own), others are kept in place of the oldest. For
// values that neighbouring lines of a document mostly hold alike.
template<typename T, int Kept = 16>
class RecentValueShare
{
public:
    T shared(const T &value)
    {
        for (int i = 0; i < m_values.size(); ++i) {
            if (m_values.at(i) == value) {
                // The most recent first: neighbouring lines mostly hold alike.
                if (i > 0)
                    m_values.move(i, 0);
                return m_values.first();
            }
        }
        if (m_values.size() >= Kept)
            m_values.removeLast();
        m_values.prepend(value);
        return value;
    }
    void clear() { m_values.clear(); }

private:
    QVector<T> m_values;
};
