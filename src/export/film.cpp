/*
 * Plans the frames of a film and supplies them one by one to schreibeVideo, which calls back with
 * a frame index and a buffer to fill. A frame is computed from its index and the caller's snapshot
 * alone, never from the frame before. The slice run moves the snapshot's point and can draw with
 * the GPU or the CPU; the turn changes the yaw and needs the GPU. Exceptions thrown in the
 * callback are how a cancelled job or a failed frame ends the film.
 */
#include "export/film.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <optional>

#include <QImage>
#include <QPainter>

#include "render/konstanten.hpp"
#include "render/layout.hpp"
#include "render/schichtbild.hpp"

namespace kavoskop {

namespace {

// Sizes beyond int are handed on as 0, which the writer refuses.
int alsInt(int64_t n) { return n > 0 && n <= INT_MAX ? static_cast<int>(n) : 0; }

Punkt aufSchicht(Punkt p, Ebene ebene, int64_t schicht) {
    komponente(p, achsen(ebene).normale) = schicht;
    return p;
}

// A GPU frame of the fields at w x h, copied into the writer's buffer.
void gpuBild(Grafik& zeichner, const std::vector<Feld>& felder, const Zustand& zustand, const Bildpuffer& puffer) {
    const auto bytes = zeichner.rendere(puffer.w, puffer.h, felder, zustand);
    if (!bytes) throw FilmFehler(filmText::keinBild);
    fuelle(*bytes, puffer, puffer.w, puffer.h);
}

}  // namespace

// With 1000 slices and 10 seconds the step is 3, which gives 334 frames, the last at slice 999,
// and 33 frames a second. With 50 slices the rate is raised from 5 to 10, so the film lasts 5
// seconds. No slices give a plan of 0 frames.
Fahrplan fahrplan(int64_t schichten, double sekunden) {
    Fahrplan plan;
    if (schichten < 1) return plan;
    plan.schritt = std::max<int64_t>(1, (schichten + fahrtHoechstensBilder - 1) / fahrtHoechstensBilder);
    plan.bilder = (schichten + plan.schritt - 1) / plan.schritt;
    double fps = std::round(static_cast<double>(plan.bilder) / sekunden);  // half away from zero
    // Also a NaN from a duration of 0 or less.
    if (!(fps >= fahrtBilderJeSekundeMin)) fps = fahrtBilderJeSekundeMin;
    // The upper limit is applied while the rate is still a double, so a huge or infinite quotient
    // becomes 60 instead of overflowing the integer.
    plan.fps = static_cast<int32_t>(std::min(fps, static_cast<double>(fahrtBilderJeSekundeMax)));
    return plan;
}

int64_t schichten(const Volumen& vol, Ebene ebene) { return vol.n(achsen(ebene).normale); }

void schreibeFilm(Grafik* zeichner, const Volumen& vol, Ebene ebene, const Zustand& zustand,
                  const std::filesystem::path& nach, double sekunden, int64_t breite,
                  const std::function<void(double)>& fortschritt, const Abbruch* abbruch) {
    const Fahrplan plan = fahrplan(schichten(vol, ebene), sekunden);
    const FelderReihe reihe = felderReihe(vol, breite);
    // Must see the 64-bit sizes, before alsInt turns one that is too large into 0.
    pruefeFilmgroesse(reihe.w, reihe.h);
    const int w = alsInt(reihe.w), h = alsInt(reihe.h);
    // The last index, (bilder - 1) * schritt, stays below the slice count because bilder is
    // rounded up from slices / schritt.
    const auto punkt = [&](int64_t i) { return aufSchicht(zustand.punkt, ebene, i * plan.schritt); };

    if (zeichner != nullptr) {
        schreibeVideo(w, h, plan.bilder, plan.fps, nach, fortschritt, [&](int64_t i, const Bildpuffer& puffer) {
            pruefeAbbruch(abbruch);
            Zustand z = zustand;
            z.punkt = punkt(i);
            gpuBild(*zeichner, reihe.felder, z, puffer);
        });
        return;
    }

    // CPU frames: the two planes across the film's axis stay the same in
    // every frame (only their crosshair moves), so they are made once.
    const Grautabelle lut = tabelle(zustand.lo, zustand.hi);
    const double abstand = bildgroesse(vol, breite).abstand;
    // Indexed by plane; the slot of the film's own plane stays empty because its slice changes
    // from frame to frame.
    std::array<std::optional<QImage>, 3> fest;
    for (Ebene e : alleEbenen)
        if (e != ebene) fest[static_cast<std::size_t>(e)] = schicht(vol, e, zustand.punkt, lut);
    schreibeVideo(w, h, plan.bilder, plan.fps, nach, fortschritt, [&](int64_t i, const Bildpuffer& puffer) {
        pruefeAbbruch(abbruch);
        // Wraps the writer's buffer without copying, so the painter draws straight into the video
        // frame. The painter is declared after the image and is thus destroyed before it, as Qt
        // requires.
        QImage bild(puffer.daten, puffer.w, puffer.h, puffer.zeilenBytes, QImage::Format_RGB32);
        // Clears what the buffer held before, which would otherwise show wherever the planes do
        // not cover it.
        bild.fill(Qt::black);
        QPainter maler(&bild);
        zeichne(maler, vol, Rechteck{0, 0, static_cast<double>(puffer.w), static_cast<double>(puffer.h)}, abstand,
                punkt(i), lut, zustand.kreuz, fest);
    });
}

void schreibeDrehfilm(Grafik* zeichner, const Zustand& zustand,
                      const std::filesystem::path& nach, double sekunden, int kante,
                      const std::function<void(double)>& fortschritt, const Abbruch* abbruch) {
    if (zeichner == nullptr) throw FilmFehler(filmText::kein3D);
    const double jeSekunde = drehBilderJeSekunde;
    const double anzahl = std::trunc(sekunden * jeSekunde);
    // 8 seconds give 240 frames; half a second gives 15, which is raised to 30. A NaN duration
    // fails the comparison and also gives 30, and the cap at 1e9 keeps the cast in range.
    const int64_t bilder = anzahl > jeSekunde ? static_cast<int64_t>(std::min(anzahl, 1e9)) : drehBilderJeSekunde;
    const double seite = static_cast<double>(kante);
    const std::vector<Feld> felder{Feld{Feldmodus::volumen, Rechteck{0, 0, seite, seite}, 1}};
    const auto bild = [&](int64_t i, const Bildpuffer& puffer) {
        pruefeAbbruch(abbruch);
        Zustand z = zustand;
        // Computed from the start angle instead of added up, so rounding errors do not accumulate.
        // With 240 frames a step is 1.5 degrees and the last frame stands at 358.5.
        z.gier = zustand.gier + static_cast<double>(i) * vollerKreis / static_cast<double>(bilder);
        gpuBild(*zeichner, felder, z, puffer);
    };
    schreibeVideo(kante, kante, bilder, drehBilderJeSekunde, nach, fortschritt, bild);
}

}  // namespace kavoskop
