/*
 * Lets the thread sanitizer see the order between threads by calling its release and acquire hooks
 * on the address of a key. For signals, a small receiver object hooked to the sender does the
 * release at each emission.
 */
#include "utils/thread/ThreadHandOver.h"

#include <QMetaMethod>
#include <QObject>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

namespace {

// The receiving end of releaseOnEverySignal(): a slot without arguments fits
// every signal.
class SignalReleaser : public QObject
{
public:
    // As a child of the sender it is deleted together with it, so nobody else has to keep the
    // pointer.
    SignalReleaser(QObject *sender, const void *key)
        : QObject(sender)
        , m_key(key)
    {
    }

    int qt_metacall(QMetaObject::Call call, int id, void **arguments) override
    {
        // The base class takes QObject's own methods and subtracts their number from id, so the
        // slot connected below, one past them, arrives here as 0.
        id = QObject::qt_metacall(call, id, arguments);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        ThreadHandOver::release(m_key);
        return -1;
    }

private:
    const void *m_key;
};

} // namespace

void ThreadHandOver::release(const void *key)
{
    __tsan_release(const_cast<void *>(key));
}

void ThreadHandOver::acquire(const void *key)
{
    __tsan_acquire(const_cast<void *>(key));
}

void ThreadHandOver::releaseOnEverySignal(QObject *sender, const void *key)
{
    auto *releaser = new SignalReleaser(sender, key);
    const QMetaObject *meta = sender->metaObject();
    // methodCount() includes inherited methods, so signals of the base classes are hooked too. The
    // direct connection runs the release on the emitting thread.
    for (int i = 0; i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            QMetaObject::connect(sender, i, releaser, QObject::staticMetaObject.methodCount(),
                                 Qt::DirectConnection);
    }
}

#else

void ThreadHandOver::release(const void *) {}
void ThreadHandOver::acquire(const void *) {}
void ThreadHandOver::releaseOnEverySignal(QObject *, const void *) {}

#endif
