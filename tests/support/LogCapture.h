#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>

// Collects every message logged through Qt, from any thread, while it lives,
// so a test can check exactly which lines were written (and that none were).
// Only one may exist at a time.
class LogCapture
{
public:
    LogCapture()
    {
        instance().store(this);
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        instance().store(nullptr);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<QPair<QtMsgType, QString>> messages() const
    {
        QMutexLocker locker(&m_mutex);
        return m_messages;
    }
    QStringList texts(QtMsgType type) const
    {
        QStringList result;
        for (const auto &message : messages()) {
            if (message.first == type) {
                result.append(message.second);
            }
        }
        return result;
    }
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_messages.clear();
    }

private:
    static std::atomic<LogCapture *> &instance()
    {
        static std::atomic<LogCapture *> current{nullptr};
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (LogCapture *capture = instance().load()) {
            QMutexLocker locker(&capture->m_mutex);
            capture->m_messages.append(qMakePair(type, text));
        }
    }

    mutable QMutex m_mutex;
    QList<QPair<QtMsgType, QString>> m_messages;
    QtMessageHandler m_previous = nullptr;
};
