#pragma once

class QObject;

// Happens-before marks for the thread sanitizer where threads hand work to each
// other through Qt's queued calls. Qt's event queue, its mutexes and
// QThread::wait() live in the Qt libraries, which are not built with the
// sanitizer, so it cannot see that a queued call's arguments (and everything
// the sender wrote before posting it) are handed over under a lock. These marks
// state that edge in code the sanitizer sees. Outside a thread-sanitizer build
// every function does nothing.
//
// The sender releases a key before it posts; the receiver acquires the same key
// when the call is delivered:
//
//   ThreadHandOver::releaseOnEverySignal(worker, worker); // before other connects
//   bool Worker::event(QEvent *e) { ThreadHandOver::acquire(this); return QObject::event(e); }
namespace ThreadHandOver {

// Everything the calling thread did so far happens before what a later
// acquire() of the same key on another thread does.
void release(const void *key);
void acquire(const void *key);

// Connects every signal of sender directly to a release() of key. Call it
// before the sender's other connections: Qt calls a signal's connections in
// the order they were made, so the release comes before any queued call the
// same emission posts.
void releaseOnEverySignal(QObject *sender, const void *key);

} // namespace ThreadHandOver
