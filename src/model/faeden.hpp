#pragma once
// The two hand-offs of the background jobs: work given to Qt's global
// thread pool, and calls queued back to the main thread's event loop.

#include <functional>

namespace kavoskop {

// Runs `f` on a thread of the global thread pool.
void imPool(std::function<void()> f);

// Runs `f` on the main thread's event loop, after the events already queued.
void aufHauptthread(std::function<void()> f);

}  // namespace kavoskop
