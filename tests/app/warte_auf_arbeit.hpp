#pragma once
// Waits for the model's running job: its completion is queued on this
// thread's event loop, so the loop runs until `arbeit` is absent again.
#include <chrono>
#include <thread>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "app/modell.hpp"

namespace kavoskop::test {

inline void warteAufArbeit(const Modell& m, std::chrono::seconds hoechstens = std::chrono::seconds(60)) {
    const auto ende = std::chrono::steady_clock::now() + hoechstens;
    while (m.arbeit() && std::chrono::steady_clock::now() < ende) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(m.arbeit()) << "the job did not end";
}

}  // namespace kavoskop::test
