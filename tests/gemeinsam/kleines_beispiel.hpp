#pragma once
// The small synthetic sample, made once per test program on first use: the
// tests that only read it share one volume (window computed), one scan and
// one written copy. Needs kavoskop_beispiel_lib.
#include <filesystem>
#include <memory>

#include "beispiel.hpp"
#include "testhilfen.hpp"

namespace kavoskop::test {

inline const BeispielOptionen& kleineOptionen() {
    static const BeispielOptionen o = kleineBeispielOptionen();
    return o;
}

inline std::shared_ptr<const Volumen> kleinesVolumen() {
    static const std::shared_ptr<const Volumen> vol = [] {
        auto v = erzeugeBeispielVolumen(kleineOptionen());
        v->berechneFenster();
        return std::shared_ptr<const Volumen>(std::move(v));
    }();
    return vol;
}

inline const BeispielScan& kleinerScan() {
    static const BeispielScan scan = erzeugeBeispielScan(kleineOptionen());
    return scan;
}

// The sample as files (dvt/, scan.stl, scan_wahr.txt) in a folder that is
// removed when the program ends. Tests read it and write nothing into it.
struct KleinesBeispielAufPlatte {
    TempOrdner ordner;
    BeispielErgebnis ergebnis = schreibeBeispiel(ordner.pfad(), kleineOptionen());
};
inline const KleinesBeispielAufPlatte& kleinesBeispielAufPlatte() {
    static const KleinesBeispielAufPlatte b;
    return b;
}

}  // namespace kavoskop::test
