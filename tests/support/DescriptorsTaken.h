#pragma once

// Takes every descriptor the process may still open, below a limit lowered
// for the purpose, and gives them back (and the limit) when it goes: what a
// server meets when it runs out of descriptors.

#include <QDir>
#include <QString>
#include <QtGlobal>

#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

class DescriptorsTaken
{
public:
    DescriptorsTaken()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = static_cast<rlim_t>(highestOpen() + 64);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY))
            m_taken.push_back(fd);
    }
    ~DescriptorsTaken() { giveBack(); }
    DescriptorsTaken(const DescriptorsTaken &) = delete;
    DescriptorsTaken &operator=(const DescriptorsTaken &) = delete;

    void giveBack()
    {
        for (int fd : m_taken)
            ::close(fd);
        m_taken.clear();
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }

    // The descriptors the process has open.
    static int openCount() { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); }

private:
    static int highestOpen()
    {
        int highest = 0;
        for (const QString &entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
            highest = qMax(highest, entry.toInt());
        return highest;
    }

    rlimit m_saved{};
    std::vector<int> m_taken;
};
