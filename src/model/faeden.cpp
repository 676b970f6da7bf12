#include "model/faeden.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

// Qt's queues synchronise inside Qt, which as installed is not built for
// ThreadSanitizer: the sanitizer does not see that order and would report
// the job's own data as raced. Each hand-off therefore builds its carrier
// (a runnable, an event) completely in our code, marks the hand-over like a
// lock's release, and the receiving side marks the take-over like the
// acquire before it touches the carrier. Outside ThreadSanitizer the marks
// are empty.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* adresse);
extern "C" void __tsan_release(void* adresse);
#endif

namespace kavoskop {
namespace {

char markePool, markeHauptthread;

void uebergeben([[maybe_unused]] char& marke) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&marke);
#endif
}

void uebernehmen([[maybe_unused]] char& marke) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&marke);
#endif
}

class PoolArbeit final : public QRunnable {
public:
    explicit PoolArbeit(std::function<void()> f) : f_(std::move(f)) {}
    void run() override {
        uebernehmen(markePool);
        f_();
    }

private:
    std::function<void()> f_;
};

class Aufruf final : public QEvent {
public:
    explicit Aufruf(std::function<void()> f) : QEvent(typ()), f_(std::move(f)) {}
    static QEvent::Type typ() {
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }
    std::function<void()> f_;
};

// Receives the queued calls; lives on the main thread.
class Empfaenger final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != Aufruf::typ()) return QObject::event(e);
        uebernehmen(markeHauptthread);
        static_cast<Aufruf*>(e)->f_();
        return true;
    }
};

Empfaenger& empfaenger() {
    // Made on first use, which may be a worker thread; moved to the main
    // thread before anything is posted to it.
    static Empfaenger* e = [] {
        auto* neu = new Empfaenger;
        neu->moveToThread(QCoreApplication::instance()->thread());
        return neu;
    }();
    return *e;
}

}  // namespace

void imPool(std::function<void()> f) {
    auto* arbeit = new PoolArbeit(std::move(f));  // the pool deletes it after run()
    uebergeben(markePool);
    QThreadPool::globalInstance()->start(arbeit);
}

void aufHauptthread(std::function<void()> f) {
    Empfaenger& ziel = empfaenger();
    auto* aufruf = new Aufruf(std::move(f));  // the event loop deletes it after delivery
    uebergeben(markeHauptthread);
    QCoreApplication::postEvent(&ziel, aufruf);
}

}  // namespace kavoskop
