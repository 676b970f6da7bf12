#pragma once
// Waiting on the event loop: for any condition, and for the model's running
// job, whose completion is queued on this thread's event loop, so the loop
// runs until `arbeit` is absent again.
#include <chrono>
#include <optional>
#include <thread>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "model/ausgang.hpp"
#include "model/modell.hpp"
#include "testhilfen.hpp"

namespace kavoskop::test {

// Sanitizer builds run the jobs many times slower; their limits stretch.
inline constexpr int zeitFaktor = mitSanitizer ? 10 : 1;

// Runs the event loop until `fertig` holds; fails the test after `hoechstens`.
template <class F>
void warteBis(F fertig, std::chrono::seconds hoechstens = std::chrono::seconds(60),
              const char* meldung = "timed out") {
    const auto ende = std::chrono::steady_clock::now() + hoechstens * zeitFaktor;
    while (!fertig()) {
        ASSERT_LT(std::chrono::steady_clock::now(), ende) << meldung;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline void warteAufArbeit(const Modell& m, std::chrono::seconds hoechstens = std::chrono::seconds(60)) {
    warteBis([&] { return !m.arbeit(); }, hoechstens, "the job did not end");
}

// Starts a command whose outcome goes to a receiver (`starte` gets the
// receiver and starts the command) and runs the event loop until the job has
// ended; the outcome, absent when none came.
template <class T, class Start>
std::optional<Ausgang<T>> ausgangVon(const Modell& m, Start starte) {
    std::optional<Ausgang<T>> aus;
    starte([&aus](Ausgang<T> a) { aus = std::move(a); });
    warteAufArbeit(m);
    return aus;
}

// Presses "Abbrechen" the moment a job that can be stopped starts, before
// its worker first looks at the flag: the stop is certain to come in time,
// however fast the job would be.
class AbbruchBeimStart {
public:
    explicit AbbruchBeimStart(Modell& m)
        : verbindung_(QObject::connect(&m, &Modell::geaendert, [&m] {
              if (m.arbeit() && m.abbrechbar() && !m.abbruchVerlangt()) m.abbrechen();
          })) {}
    ~AbbruchBeimStart() { QObject::disconnect(verbindung_); }
    AbbruchBeimStart(const AbbruchBeimStart&) = delete;
    AbbruchBeimStart& operator=(const AbbruchBeimStart&) = delete;

private:
    QMetaObject::Connection verbindung_;
};

}  // namespace kavoskop::test
