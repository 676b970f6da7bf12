#pragma once
// The job helper `Modell::imHintergrund` (its contract is at the declaration
// in modell.hpp). Only the files that start jobs include it.
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include <QPointer>
#include <QString>

#include "base/abbruch.hpp"
#include "model/faeden.hpp"
#include "model/modell.hpp"

namespace kavoskop {

template <class Ergebnis>
bool Modell::imHintergrund(Auftrag<Ergebnis> auftrag) {
    if (arbeit_) return false;
    // The progress first: who sees the new job must not see the last one's value.
    setzeFortschritt(0);
    // Before `arbeit`: who sees the new job also sees whether it can be stopped.
    abbruch_ = auftrag.abbruch;
    setzeArbeit(auftrag.text, auftrag.art);

    // Shared between the worker and the completion: std::function needs
    // copyable callables, the result may be move-only.
    struct Lauf {
        Auftrag<Ergebnis> auftrag;
        std::optional<Ergebnis> ergebnis;
        std::optional<QString> fehler;
        bool abgebrochen = false;
    };
    auto lauf = std::make_shared<Lauf>(Lauf{std::move(auftrag), std::nullopt, std::nullopt, false});
    QPointer<Modell> selbst(this);
    Fortschritt melder = fortschrittMelder();

    imPool([lauf, selbst, melder] {
        try {
            lauf->ergebnis.emplace(lauf->auftrag.arbeit(melder));
        } catch (const Abgebrochen&) {
            lauf->abgebrochen = true;
        } catch (const std::bad_alloc&) {
            lauf->fehler = QStringLiteral("Für diese Arbeit reicht der Arbeitsspeicher nicht.");
        } catch (const std::exception& e) {
            lauf->fehler = QString::fromUtf8(e.what());
        } catch (...) {
            lauf->fehler = QStringLiteral("Unbekannter Fehler.");
        }
        aufHauptthread([lauf, selbst] {
            if (!selbst) return;
            Auftrag<Ergebnis>& a = lauf->auftrag;
            if (a.beimEnde) a.beimEnde();
            selbst->abbruch_.reset();
            selbst->setzeArbeit(std::nullopt);
            if (lauf->ergebnis) {
                if (a.anwenden) a.anwenden(std::move(*lauf->ergebnis));
            } else if (!lauf->abgebrochen) {
                if (a.scheitern)
                    a.scheitern(lauf->fehler.value_or(QString()));
                else
                    selbst->setzeMeldung(lauf->fehler);
            }
            if (a.danach) a.danach();
        });
    });
    return true;
}

}  // namespace kavoskop
