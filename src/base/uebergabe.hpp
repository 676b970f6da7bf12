#pragma once
// Hand-offs between threads through Qt's queues (a job given to the thread
// pool, a call queued for the main thread) synchronise inside Qt. Qt as
// installed is not built for ThreadSanitizer, which therefore does not see
// that order and would report the job's own data as raced. The two calls
// mark both ends of such a queue, as Qt's lock would for an instrumented
// build; outside ThreadSanitizer they are empty.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* adresse);
extern "C" void __tsan_release(void* adresse);
#endif

namespace kavoskop {

// One mark per queue, like the queue's own lock.
enum class Warteschlange { faeden, hauptthread };

#if defined(__SANITIZE_THREAD__)
inline void* marke(Warteschlange w) {
    static char marken[2];
    return &marken[static_cast<int>(w)];
}
#endif

// Before handing work to the queue.
inline void uebergeben([[maybe_unused]] Warteschlange w) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(marke(w));
#endif
}

// First thing in the work taken from the queue, before its data is read.
inline void uebernehmen([[maybe_unused]] Warteschlange w) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(marke(w));
#endif
}

}  // namespace kavoskop
