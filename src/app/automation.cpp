#include "app/automation.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <numbers>
#include <span>
#include <system_error>
#include <vector>

#include <QCoreApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "base/atomar_schreiben.hpp"
#include "model/ausgabe.hpp"
#include "model/befehlszeile.hpp"
#include "model/modell.hpp"
#include "export/png.hpp"
#include "render/layout.hpp"
#include "render/zeichner.hpp"

namespace kavoskop {

namespace {

constexpr double grad = std::numbers::pi / 180.0;

// Extension checks lower-case the path first (only "--rohschicht" does not).
bool endetAuf(const std::string& pfad, const char* endung) {
    return QString::fromStdString(pfad).toLower().endsWith(QLatin1String(endung));
}

double begrenzt(double w, double lo, double hi) { return std::min(std::max(w, lo), hi); }

// A whole decimal integer with an optional sign, nothing else.
std::optional<int64_t> liesGanzzahl(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    int64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
    if (text.empty() || fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
    return wert;
}

}  // namespace

std::string zusammenfassung(const Volumen& v, bool metal) {
    return "Volumen " + zahlText(v.nx) + " x " + zahlText(v.ny) + " x " + zahlText(v.nz) + ", Voxel " +
           zahlText(v.dx) + " x " + zahlText(v.dy) + " x " + zahlText(v.dz) + " mm, Fenster " +
           zahlText(v.autoLo) + " bis " + zahlText(v.autoHi) + ", Regler " + zahlText(v.wertMin) + " bis " +
           zahlText(v.wertMax) + ", Schwelle " + zahlText(std::round(v.schwelleAuto)) + ", Metal " +
           wahrText(metal);
}

std::string messText(const std::optional<float>& laenge) {
    return laenge ? kommaText(*laenge, 1) + " mm" : std::string();
}

std::shared_ptr<Automation> Automation::erzeuge(Modell& modell, std::function<QWidget*()> fenster) {
    return std::shared_ptr<Automation>(new Automation(modell, std::move(fenster)));
}

Automation::Automation(Modell& modell, std::function<QWidget*()> fenster)
    : modell_(modell), fenster_(std::move(fenster)) {}

void Automation::nachLaden() {
    if (!modell_.vol()) {
        const auto& meldung = modell_.meldung();
        zeile("FEHLER: " + (meldung ? meldung->toStdString() : std::string("?")));
        QCoreApplication::exit(1);
        return;
    }
    const Volumen& v = *modell_.vol();
    zeile(zusammenfassung(v, modell_.metal()));
    for (const std::string& hinweis : v.hinweise) zeile("Hinweis: " + hinweis);
    modell_.setzeMeldung(std::nullopt);

    ansichtSchalter();
    saat();
}

// ---- Steps 1-7: view state -------------------------------------------------

void Automation::ansichtSchalter() {
    const Befehlszeile& a = modell_.argumente();
    const Volumen& v = *modell_.vol();

    if (const auto p = a.zahlen("--punkt", 3))
        modell_.setzePunkt({anteil(v.nx, (*p)[0]), anteil(v.ny, (*p)[1]), anteil(v.nz, (*p)[2])});

    if (a.hat("--projektion")) modell_.setzeProjektion(true);

    if (const auto s = a.zahlen("--schwelle", 1)) modell_.setzeSchwelle(begrenzt((*s)[0], v.wertMin, v.wertMax));

    if (const auto d = a.zahlen("--drehung", 2)) {
        modell_.setzeGier((*d)[0] * grad);
        modell_.setzeNick(begrenzt((*d)[1] * grad, -1.5, 1.5));
    }

    if (const auto m = a.zahlen("--messung", 6)) {
        const auto& z = *m;
        double s = std::trunc(z[2] / v.dz);
        s = std::isnan(s) ? 0.0 : begrenzt(s, 0.0, static_cast<double>(std::max<int64_t>(v.nz - 1, 0)));
        const auto schicht = static_cast<int64_t>(s);
        Punkt p = modell_.punkt();
        p.z = schicht;
        modell_.setzePunkt(p);
        modell_.setzeMessen(true);
        Messung messung;
        messung.modus = static_cast<int64_t>(Ebene::axial);
        messung.schicht = schicht;
        messung.a = glm::vec3(static_cast<float>(z[0]), static_cast<float>(z[1]), static_cast<float>(z[2]));
        messung.b = glm::vec3(static_cast<float>(z[3]), static_cast<float>(z[4]), static_cast<float>(z[5]));
        modell_.setzeMessung(messung);
        zeile("Messung gesetzt: " + messText(messung.laenge()));
    }

    if (const auto g = a.zahlen("--markieren", 2)) {
        modell_.setzeMarkieren(true);
        modell_.setzeSegLo(begrenzt((*g)[0], v.wertMin, v.wertMax));
        modell_.setzeSegHi(begrenzt((*g)[1], v.wertMin, v.wertMax));
    }

    rohschicht();
}

// "--rohschicht z:datei.raw": slice z as raw little-endian int16, x fastest.
void Automation::rohschicht() {
    const auto wert = modell_.argumente().wert("--rohschicht");
    if (!wert) return;
    const auto stuecke = teile(*wert, ':');
    if (stuecke.size() != 2) return;
    const Volumen& v = *modell_.vol();
    const auto z = liesGanzzahl(stuecke[0]);
    if (!z || *z < 0 || *z >= v.nz) return;
    const std::string pfad(stuecke[1]);
    if (!pfad.ends_with(".raw")) return;  // case-sensitive, unlike the other extensions

    const auto anzahl = static_cast<std::size_t>(v.nx * v.ny);
    const int16_t* schicht = v.v + static_cast<std::size_t>(*z) * anzahl;
    std::vector<int16_t> werte(schicht, schicht + anzahl);
    if constexpr (std::endian::native == std::endian::big)
        for (int16_t& w : werte) {
            const auto u = static_cast<uint16_t>(w);
            w = static_cast<int16_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
        }
    // Replaced atomically like every other output, so an earlier file survives
    // a full disk. Write errors are not reported: the line-based report has
    // no place for them.
    try {
        schreibeAtomar(pfad, std::as_bytes(std::span<const int16_t>(werte)));
    } catch (const std::system_error&) {
    }
}

// ---- Steps 8-14: work on the loaded volume --------------------------------

namespace {

// Starts an asynchronous model command and tells whether it started. The
// commands refuse silently while a job runs or their inputs are missing, and
// then never call their completion; a command that starts sets `arbeit` at
// once. On false the caller goes on with the next step itself, so a refused
// step cannot leave an automated run open for ever.
bool gestartet(const Modell& modell, const std::function<void()>& start) {
    if (modell.arbeit()) return false;
    start();
    return modell.arbeit().has_value();
}

}  // namespace

// Step 8, region growing from "--saat" x,y,z (percentages), only on the GPU
// path; the completion prints the line and goes on with scanLaden().
void Automation::saat() {
    const auto prozent = modell_.argumente().zahlen("--saat", 3);
    if (!prozent || !modell_.metal()) {
        scanLaden();
        return;
    }
    const Volumen& v = *modell_.vol();
    const Punkt saat{anteil(v.nx, (*prozent)[0]), anteil(v.ny, (*prozent)[1]), anteil(v.nz, (*prozent)[2])};
    modell_.setzePunkt(saat);
    auto selbst = shared_from_this();
    const auto fertig = [selbst] {
        Modell& m = selbst->modell_;
        const auto& meldung = m.meldung();
        zeile("Gebiet: " + (m.gebiet() ? std::string("markiert")
                                       : meldung ? meldung->toStdString() : std::string("nicht markiert")));
        m.setzeMeldung(std::nullopt);
        selbst->scanLaden();
    };
    if (!gestartet(modell_, [&] { modell_.saeen(saat, fertig); })) scanLaden();
}

// Step 9, scan loading from "--scan" (.stl or .ply), only on the GPU path;
// the completion goes on with scanFolgen().
void Automation::scanLaden() {
    const auto pfad = modell_.argumente().wert("--scan");
    if (!pfad || !(endetAuf(*pfad, ".stl") || endetAuf(*pfad, ".ply")) || !modell_.metal()) {
        bilder();
        return;
    }
    auto selbst = shared_from_this();
    const auto fertig = [selbst] { selbst->scanFolgen(); };
    if (!gestartet(modell_, [&] { modell_.ladeScan(std::filesystem::path(*pfad), fertig); })) bilder();
}

// Step 10, after the scan load completed (reached only through ladeScan).
void Automation::scanFolgen() {
    const Befehlszeile& a = modell_.argumente();
    if (!modell_.scan()) {
        const auto& meldung = modell_.meldung();
        zeile("Scan: " + (meldung ? meldung->toStdString() : std::string("nicht geladen")));
        modell_.setzeMeldung(std::nullopt);
        bilder();
        return;
    }
    const Netz& netz = *modell_.scan();
    zeile("Scan: " + zahlText(static_cast<int64_t>(netz.dreiecke())) + " Dreiecke, Mitte " +
          vektorText(netz.mitte) + ", Diagonale " + zahlText(netz.diagonale) + " mm");

    if (const auto d = a.zahlen("--scandrehung", 2)) {
        modell_.setzeGierScan((*d)[0] * grad);
        modell_.setzeNickScan(begrenzt((*d)[1] * grad, -1.5, 1.5));
    }

    const auto scanPunkte = a.punktliste("--scanpunkte");
    const auto dvtPunkte = a.punktliste("--dvtpunkte");
    if (scanPunkte && dvtPunkte) {
        modell_.setzePunkteScan(*scanPunkte);
        modell_.setzePunkteDVT(*dvtPunkte);
    }

    if (a.hat("--einpassen")) {
        modell_.einpassen();
        const auto& abweichung = modell_.abweichung();
        zeile("Einpassen: " + (modell_.eingepasst() ? (abweichung ? abweichung->toStdString() : std::string())
                                                    : std::string("nicht möglich")));
        modell_.setzeMeldung(std::nullopt);
    }

    if (a.hat("--scanansicht"))
        modell_.setzeAnsichtScan(true);
    else if (a.hat("--dvtansicht"))
        modell_.setzeAnsichtScan(false);

    if (a.hat("--fein") && modell_.eingepasst()) {
        auto selbst = shared_from_this();
        const auto fertig = [selbst] {
            Modell& m = selbst->modell_;
            const auto& meldung = m.meldung();
            zeile("Fein: " + (meldung ? meldung->toStdString() : m.letzteFeinpassung.toStdString()));
            m.setzeMeldung(std::nullopt);
            selbst->scanAbschluss();
        };
        if (gestartet(modell_, [&] { modell_.feinEinpassen(fertig); })) return;
    }
    scanAbschluss();
}

// Steps 10.8 to 10.10: the placement and the placed scan's file.
void Automation::scanAbschluss() {
    const Befehlszeile& a = modell_.argumente();
    if (modell_.eingepasst()) {
        const glm::mat4& m = modell_.scanMatrix();
        std::string text = "Matrix: ";
        for (int spalte = 0; spalte < 4; ++spalte) {
            if (spalte > 0) text += " | ";
            for (int zeile = 0; zeile < 4; ++zeile) {
                if (zeile > 0) text += ' ';
                text += zahlText(m[spalte][zeile]);
            }
        }
        zeile(text);
    }

    // An unplaced scan is not written; "ok" would report a file that is not there.
    if (const auto pfad = a.wert("--scanstl"); pfad && endetAuf(*pfad, ".stl") && modell_.eingepasst()) {
        modell_.scanExportieren(std::filesystem::path(*pfad));
        const auto& meldung = modell_.meldung();
        zeile("Scan-STL: " + (meldung ? meldung->toStdString() : std::string("ok")));
    }

    bilder();
}

namespace {

// The window layout at a fixed 2800 x 1560 pixels, rendered off screen
// (mode 4 for the 3-D field while the scan is shown alone) and written as
// PNG: whether writing worked; absent when no image was rendered.
std::optional<bool> schreibeAnsicht(const Modell& modell, Zeichner& zeichner, const std::filesystem::path& ziel) {
    constexpr int breite = 2800, hoehe = 1560, einzug = 32, abstand = 28;
    std::vector<Feld> felder = felderRaster(
        *modell.vol(), Rechteck{einzug, einzug, breite - 2.0 * einzug, hoehe - 2.0 * einzug}, abstand);
    if (modell.scan() && modell.ansichtScan())
        for (Feld& feld : felder)
            if (feld.modus == 3) feld.modus = 4;
    const std::optional<QImage> bild = zeichner.bild(breite, hoehe, felder, modell.zustand());
    if (!bild) return std::nullopt;
    return schreibePNG(*bild, ziel);
}

}  // namespace

// Step 11, images, each written at once; a failed export's message stays in
// `meldung`, nothing clears it.
void Automation::bilder() {
    const Befehlszeile& a = modell_.argumente();
    const auto exportiere = [&](const char* schalter, bool dreiD, const char* bezeichnung) {
        const auto pfad = a.wert(schalter);
        if (!pfad || !endetAuf(*pfad, ".png")) return;
        // The line reports this export alone: a message left by an earlier
        // step (or image) must not read as its failure. After a success that
        // message is put back, so `meldung` ends as the export leaves it.
        std::optional<QString> frueher = modell_.meldung();
        modell_.setzeMeldung(std::nullopt);
        modell_.bildExportieren(dreiD, std::filesystem::path(*pfad));
        const std::optional<QString> fehler = modell_.meldung();
        zeile(std::string(bezeichnung) + " " + (fehler ? fehler->toStdString() : std::string("ok")));
        if (!fehler) modell_.setzeMeldung(std::move(frueher));
    };
    exportiere("--bild", false, "Bild:");
    exportiere("--bild3d", true, "Bild 3D:");

    if (const auto pfad = a.wert("--ansicht"); pfad && endetAuf(*pfad, ".png") && modell_.metal()) {
        if (Zeichner* zeichner = Zeichner::shared())
            if (const auto geschrieben = schreibeAnsicht(modell_, *zeichner, *pfad))
                zeile("Ansicht: " + wahrText(*geschrieben));
    }
    stl();
}

// Step 12, the marked surface to "--stl" (a path ending in .stl); the
// completion prints the line and goes on with film().
void Automation::stl() {
    const auto pfad = modell_.argumente().wert("--stl");
    if (!pfad || !endetAuf(*pfad, ".stl")) {
        film();
        return;
    }
    auto selbst = shared_from_this();
    const auto fertig = [selbst] {
        Modell& m = selbst->modell_;
        const auto& meldung = m.meldung();
        zeile("STL: " + (meldung ? meldung->toStdString() : zahlText(m.letztesSTL) + " Dreiecke"));
        m.setzeMeldung(std::nullopt);
        selbst->film();
    };
    const bool laeuft = gestartet(modell_, [&] {
        // A message left by the image steps was printed there already; it
        // must not come back as the result of the export.
        modell_.setzeMeldung(std::nullopt);
        modell_.stlExportieren(std::filesystem::path(*pfad), fertig);
    });
    if (!laeuft) film();
}

// Step 13. Waits for `filmExportieren` (modell_film.cpp): with "--film" ending
// in .mp4, the axial film; its completion prints "Film: {meldung}" or
// "Film: fertig" (meldung kept) and goes on with drehfilm().
void Automation::film() { drehfilm(); }

// Step 14. Waits for `drehfilmExportieren` (modell_film.cpp): with
// "--drehfilm" ending in .mp4; its completion prints "Drehfilm: {meldung}" or
// "Drehfilm: fertig" and goes on with warten().
void Automation::drehfilm() { warten(); }

// Step 15: the window settles for a second before the self-test and snapshot.
void Automation::warten() {
    auto selbst = shared_from_this();
    QTimer::singleShot(1000, qApp, [selbst] { selbst->selbsttestUndEnde(); });
}

// ---- Step 16: self-test, snapshot, end --------------------------------------

void Automation::selbsttestUndEnde() {
    const Befehlszeile& a = modell_.argumente();
    QWidget* fenster = fenster_ ? fenster_() : nullptr;
    auto* hauptfenster = qobject_cast<QMainWindow*>(fenster);
    QWidget* inhalt = hauptfenster ? hauptfenster->centralWidget() : fenster;

    if (a.hat("--selbsttest") && inhalt) {
        // Depth first through the view tree, as findChildren lists it.
        QWidget* gpuAnsicht = inhalt->inherits("kavoskop::MetalAnsicht") ? inhalt : nullptr;
        if (!gpuAnsicht) {
            for (QWidget* kind : inhalt->findChildren<QWidget*>())
                if (kind->inherits("kavoskop::MetalAnsicht")) {
                    gpuAnsicht = kind;
                    break;
                }
        }
        if (!gpuAnsicht) {
            zeile("Selbsttest: Metal-Ansicht nicht gefunden (Ersatzansicht aktiv)");
        }
        // With the GPU view present, the click and key test ("Selbsttest:
        // vorher ..."), "--messtest" and "--klick3d" wait for MetalAnsicht's
        // field list and event handlers (render).
    }

    if (const auto pfad = a.wert("--schnappschuss"); pfad && endetAuf(*pfad, ".png") && inhalt) {
        // Errors are ignored: the snapshot has no report line.
        schreibePNG(inhalt->grab().toImage(), std::filesystem::path(*pfad));
    }

    if (a.hat("--beenden")) QCoreApplication::quit();
}

}  // namespace kavoskop
