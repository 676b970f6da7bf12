#include "app/automation.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "base/atomar_schreiben.hpp"
#include "base/systemgrund.hpp"
#include "model/ausgabe.hpp"
#include "model/befehlszeile.hpp"
#include "model/modell.hpp"
#include "export/png.hpp"
#include "render/konstanten.hpp"
#include "render/layout.hpp"
#include "render/grafik.hpp"
#include "scan/feinpassung.hpp"
#include "scan/punkt_passung.hpp"
#include "ui/metal_ansicht.hpp"

namespace kavoskop {

namespace {

// "--rohschicht" writes the voxel buffer as it is.
static_assert(std::endian::native == std::endian::little, "the raw slice is little-endian");

double begrenzt(double w, double lo, double hi) { return std::min(std::max(w, lo), hi); }

// A requested step that failed or could not run: one warning line, and the
// run ends with status 2.
void misslungen(std::string_view schalter, const std::string& grund) {
    warne("„" + std::string(schalter) + "“: " + grund);
}

// The text of an optional message, or `sonst` without one.
std::string textOder(const std::optional<QString>& text, const char* sonst) {
    return text ? text->toStdString() : std::string(sonst);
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

void Fortschrittszeile::folge(Modell& modell) {
    if (!terminal_) return;
    QObject::connect(&modell, &Modell::geaendert, &modell, [selbst = shared_from_this(), &modell] {
        if (const auto& arbeit = modell.arbeit()) {
            const double anteil = std::clamp(modell.fortschritt(), 0.0, 1.0);
            selbst->zeige(arbeit->toStdString(), static_cast<int>(std::floor(anteil * 100)));
            selbst->vonArbeit_ = true;
        } else if (selbst->vonArbeit_) {
            selbst->loesche();
        }
    });
}

void Fortschrittszeile::zeige(const std::string& name, std::optional<int> prozent) {
    vonArbeit_ = false;
    const std::string text = name + (prozent ? " " + std::to_string(*prozent) + " %" : std::string(" …"));
    if (!terminal_ || text == gezeigt_) return;
    gezeigt_ = text;
    const std::string ausgabe = "\r" + text + "\033[K";
    std::fputs(ausgabe.c_str(), stderr);
    std::fflush(stderr);
}

void Fortschrittszeile::loesche() {
    vonArbeit_ = false;
    if (gezeigt_.empty()) return;
    gezeigt_.clear();
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

std::shared_ptr<Automation> Automation::erzeuge(Modell& modell, std::function<QWidget*()> fenster) {
    return std::shared_ptr<Automation>(new Automation(modell, std::move(fenster)));
}

Automation::Automation(Modell& modell, std::function<QWidget*()> fenster)
    : modell_(modell), fenster_(std::move(fenster)),
      fortschritt_(std::make_shared<Fortschrittszeile>(isatty(STDERR_FILENO) == 1)) {
    fortschritt_->folge(modell_);
}

void Automation::geladen(const Ausgang<std::shared_ptr<const Volumen>>& ladung) {
    const std::shared_ptr<const Volumen>* vol = ladung.wert();
    if (vol == nullptr || *vol == nullptr) {
        zeile("FEHLER: " + textOder(ladung.fehler(), "?"));
        QCoreApplication::exit(1);
        return;
    }
    // The notices are printed here, so the window shows no message for them.
    const Volumen& v = **vol;
    zeile(zusammenfassung(v, modell_.metal()));
    for (const std::string& hinweis : v.hinweise) zeile("Hinweis: " + hinweis);
    if (!modell_.metal())
        for (const std::string& warnung : gpuWarnungen(modell_.argumente())) warne(warnung);

    naechster_ = 0;
    weiter();
}

// ---- The chain ---------------------------------------------------------------

std::span<const Automation::Schritt> Automation::kette() {
    using A = Automation;
    static constexpr Schritt schritte[] = {
        // View state.
        {&A::setzePunkt},
        {&A::setzeProjektion},
        {&A::setzeSchwelle},
        {&A::setzeDrehung},
        {&A::setzeMessung},
        {&A::setzeMarkierung},
        {&A::schreibeRohschicht},
        // Work on the loaded volume.
        {&A::wachseGebiet},
        {&A::ladeScan},
        {&A::meldeScan, true},
        {&A::dreheScan, true},
        {&A::setzePunktpaare, true},
        {&A::passeEin},
        {&A::waehleDreiDAnsicht, true},
        {&A::passeFeinEin},
        {&A::meldeMatrix, true},
        {&A::schreibeScanStl},
        // Exports.
        {&A::schreibeEbenenBild},
        {&A::schreibeDreiDBild},
        {&A::schreibeAnsicht},
        {&A::schreibeStl},
        {&A::schreibeFahrt},
        {&A::schreibeDrehung},
        // After the window has settled.
        {&A::pause},
        {&A::selbsttest},
        {&A::schnappschuss},
        {&A::beenden},
    };
    return schritte;
}

void Automation::weiter() {
    const auto selbst = shared_from_this();  // a step's completion may hold the last reference
    const auto schritte = kette();
    while (naechster_ < schritte.size()) {
        const Schritt& schritt = schritte[naechster_++];
        if (schritt.nurMitScan && !mitScan_) continue;
        if ((this->*schritt.tue)() == Fortgang::spaeter) return;
    }
}

template <class T>
Automation::Fortgang Automation::starte(const std::function<void(Abschluss<T>)>& befehl,
                                        std::function<void(const Ausgang<T>&)> bericht) {
    // A command refuses silently while a job runs or its inputs are missing,
    // and then never calls its completion; one that starts sets `arbeit` at
    // once. A completion called before the command returns goes on from here.
    if (modell_.arbeit()) return Fortgang::sofort;
    struct Lauf {
        bool imStart = true;
        bool fertig = false;
    };
    const auto lauf = std::make_shared<Lauf>();
    auto selbst = shared_from_this();
    befehl(Abschluss<T>([selbst, lauf, bericht = std::move(bericht)](Ausgang<T> ausgang) {
        bericht(ausgang);
        lauf->fertig = true;
        if (!lauf->imStart) selbst->weiter();
    }));
    lauf->imStart = false;
    return !lauf->fertig && modell_.arbeit() ? Fortgang::spaeter : Fortgang::sofort;
}

QWidget* Automation::inhalt() const {
    QWidget* fenster = fenster_ ? fenster_() : nullptr;
    auto* hauptfenster = qobject_cast<QMainWindow*>(fenster);
    return hauptfenster ? hauptfenster->centralWidget() : fenster;
}

// ---- View state --------------------------------------------------------------

// "--punkt x,y,z" in percent of the volume's voxel counts.
Automation::Fortgang Automation::setzePunkt() {
    const Volumen& v = *modell_.vol();
    if (const auto p = modell_.argumente().zahlen("--punkt", 3))
        modell_.setzePunkt({anteil(v.nx, (*p)[0]), anteil(v.ny, (*p)[1]), anteil(v.nz, (*p)[2])});
    return Fortgang::sofort;
}

Automation::Fortgang Automation::setzeProjektion() {
    if (modell_.argumente().hat("--projektion")) modell_.setzeProjektion(true);
    return Fortgang::sofort;
}

Automation::Fortgang Automation::setzeSchwelle() {
    const Volumen& v = *modell_.vol();
    if (const auto s = modell_.argumente().zahlen("--schwelle", 1))
        modell_.setzeSchwelle(begrenzt((*s)[0], v.wertMin, v.wertMax));
    return Fortgang::sofort;
}

// "--drehung gier,nick" in degrees.
Automation::Fortgang Automation::setzeDrehung() {
    if (const auto d = modell_.argumente().zahlen("--drehung", 2)) {
        modell_.setzeGier((*d)[0] * grad);
        modell_.setzeNick(begrenzt((*d)[1] * grad, -nickGrenze, nickGrenze));
    }
    return Fortgang::sofort;
}

// "--messung x1,y1,z1,x2,y2,z2" in mm: an axial measurement on the slice of z1.
Automation::Fortgang Automation::setzeMessung() {
    const auto m = modell_.argumente().zahlen("--messung", 6);
    if (!m) return Fortgang::sofort;
    const Volumen& v = *modell_.vol();
    const auto& z = *m;
    // Both end points inside the volume (as 32-bit floats, the measurement's
    // own type): far-off points would give an infinite or undefined length.
    const auto innen = [](double w, double grenze) {
        const auto f = static_cast<float>(w);
        return std::isfinite(f) && f >= 0.0f && static_cast<double>(f) <= grenze;
    };
    for (std::size_t i = 0; i < 6; ++i) {
        if (innen(z[i], i % 3 == 0 ? v.gx() : i % 3 == 1 ? v.gy() : v.gz())) continue;
        warne("„--messung " + modell_.argumente().wert("--messung").value_or("") +
              "“: beide Punkte müssen im Volumen liegen (x 0 bis " + zahlText(v.gx()) + ", y 0 bis " +
              zahlText(v.gy()) + ", z 0 bis " + zahlText(v.gz()) + " mm); der Schalter wird übergangen.");
        return Fortgang::sofort;
    }
    double s = std::trunc(z[2] / v.dz);
    s = std::isnan(s) ? 0.0 : begrenzt(s, 0.0, static_cast<double>(std::max<int64_t>(v.nz - 1, 0)));
    const auto schicht = static_cast<int64_t>(s);
    Punkt p = modell_.punkt();
    p.z = schicht;
    modell_.setzePunkt(p);
    modell_.setzeMessen(true);
    Messung messung;
    messung.modus = Ebene::axial;
    messung.schicht = schicht;
    messung.a = glm::vec3(static_cast<float>(z[0]), static_cast<float>(z[1]), static_cast<float>(z[2]));
    messung.b = glm::vec3(static_cast<float>(z[3]), static_cast<float>(z[4]), static_cast<float>(z[5]));
    modell_.setzeMessung(messung);
    zeile("Messung gesetzt: " + messText(messung.laenge()));
    return Fortgang::sofort;
}

Automation::Fortgang Automation::setzeMarkierung() {
    const Volumen& v = *modell_.vol();
    if (const auto g = modell_.argumente().zahlen("--markieren", 2)) {
        // A range that misses every value of the volume marks nothing;
        // clamped, both ends would fall on the same extreme value and mark
        // exactly those voxels.
        if (std::max((*g)[0], (*g)[1]) < v.wertMin || std::min((*g)[0], (*g)[1]) > v.wertMax) {
            markierungLeer_ = true;
            warne("„--markieren " + modell_.argumente().wert("--markieren").value_or("") +
                  "“: der Bereich liegt ganz außerhalb der Grauwerte des Volumens (" + zahlText(v.wertMin) +
                  " bis " + zahlText(v.wertMax) + "); es wird nichts markiert.");
            return Fortgang::sofort;
        }
        modell_.setzeMarkieren(true);
        modell_.setzeSegLo(begrenzt((*g)[0], v.wertMin, v.wertMax));
        modell_.setzeSegHi(begrenzt((*g)[1], v.wertMin, v.wertMax));
    }
    return Fortgang::sofort;
}

// "--rohschicht z:datei.raw": slice z as raw little-endian int16, x fastest.
Automation::Fortgang Automation::schreibeRohschicht() {
    const auto roh = modell_.argumente().rohschicht();
    if (!roh) return Fortgang::sofort;
    const Volumen& v = *modell_.vol();
    if (roh->z >= v.nz) {
        warne("„--rohschicht“: Schicht " + std::to_string(roh->z) + " gibt es nicht, das Volumen hat " +
              std::to_string(v.nz) + " Schichten (0 bis " + std::to_string(v.nz - 1) +
              "); der Schalter wird übergangen.");
        return Fortgang::sofort;
    }
    const auto anzahl = static_cast<std::size_t>(v.nx * v.ny);
    const int16_t* schicht = v.v + static_cast<std::size_t>(roh->z) * anzahl;
    // Replaced atomically like every other output, so an earlier file survives
    // a full disk. The step has no report line; a failure is a warning.
    try {
        schreibeAtomar(roh->pfad, std::as_bytes(std::span<const int16_t>(schicht, anzahl)));
    } catch (const std::system_error& e) {
        misslungen("--rohschicht", "Die Schicht konnte nicht geschrieben werden. " + systemGrund(e.code().value()));
    }
    return Fortgang::sofort;
}

// ---- Work on the loaded volume and the scan ----------------------------------

// "--saat x,y,z" in percent: region growing from that voxel, GPU path only.
Automation::Fortgang Automation::wachseGebiet() {
    const auto prozent = modell_.argumente().zahlen("--saat", 3);
    if (!prozent || !modell_.metal()) return Fortgang::sofort;
    if (!modell_.markieren()) {
        // Without "--markieren" the start has warned already.
        if (markierungLeer_) {
            zeile("Gebiet: nicht markiert");
            misslungen("--saat", "Es ist nichts markiert, in dem ein Gebiet wachsen könnte.");
        }
        return Fortgang::sofort;
    }
    const Volumen& v = *modell_.vol();
    const Punkt saat{anteil(v.nx, (*prozent)[0]), anteil(v.ny, (*prozent)[1]), anteil(v.nz, (*prozent)[2])};
    modell_.setzePunkt(saat);
    return starte<std::shared_ptr<const Maske>>(
        [&](auto fertig) { modell_.saeen(saat, std::move(fertig)); },
        [](const Ausgang<std::shared_ptr<const Maske>>& gebiet) {
            const auto fehler = gebiet.fehler();
            zeile("Gebiet: " + (gebiet.gelungen() ? std::string("markiert") : textOder(fehler, "nicht markiert")));
            if (!gebiet.gelungen()) misslungen("--saat", textOder(fehler, "Es ist kein Gebiet entstanden."));
        });
}

// "--scan" (.stl or .ply), GPU path only; the scan steps after it run only
// once this load has completed.
Automation::Fortgang Automation::ladeScan() {
    const auto pfad = modell_.argumente().datei("--scan");
    if (!pfad || !modell_.metal())
        return Fortgang::sofort;
    return starte<std::shared_ptr<const Netz>>(
        [&](auto fertig) { modell_.ladeScan(std::filesystem::path(*pfad), std::move(fertig)); },
        [this](const Ausgang<std::shared_ptr<const Netz>>& scan) {
            mitScan_ = true;
            scanFehler_ = scan.fehler();
        });
}

// The loaded scan, or why there is none (then the other scan steps are skipped).
Automation::Fortgang Automation::meldeScan() {
    if (!modell_.scan()) {
        zeile("Scan: " + textOder(scanFehler_, "nicht geladen"));
        misslungen("--scan", textOder(scanFehler_, "Der Scan wurde nicht geladen."));
        mitScan_ = false;
        return Fortgang::sofort;
    }
    const Netz& netz = *modell_.scan();
    zeile("Scan: " + zahlText(static_cast<int64_t>(netz.dreiecke())) + " Dreiecke, Mitte " + vektorText(netz.mitte) +
          ", Diagonale " + zahlText(netz.diagonale) + " mm");
    return Fortgang::sofort;
}

// "--scandrehung gier,nick" in degrees: the camera of the scan-only view.
Automation::Fortgang Automation::dreheScan() {
    if (const auto d = modell_.argumente().zahlen("--scandrehung", 2)) {
        modell_.setzeGierScan((*d)[0] * grad);
        modell_.setzeNickScan(begrenzt((*d)[1] * grad, -nickGrenze, nickGrenze));
    }
    return Fortgang::sofort;
}

// "--scanpunkte" and "--dvtpunkte" only together.
Automation::Fortgang Automation::setzePunktpaare() {
    const Befehlszeile& a = modell_.argumente();
    const auto scanPunkte = a.punktliste("--scanpunkte");
    const auto dvtPunkte = a.punktliste("--dvtpunkte");
    if (scanPunkte && dvtPunkte) {
        modell_.setzePunkteScan(*scanPunkte);
        modell_.setzePunkteDVT(*dvtPunkte);
    }
    return Fortgang::sofort;
}

namespace {

// Why a step on the placed scan cannot run: no scan at all, or not placed.
void ohneEingepasstenScan(const Modell& modell, const char* schalter) {
    misslungen(schalter, modell.scan() ? "Der Scan ist nicht eingepasst (dafür „--einpassen“ mit Punktpaaren); "
                                         "der Schalter wird übergangen."
                                       : "Es ist kein Scan geladen (dafür „--scan“); der Schalter wird übergangen.");
}

}  // namespace

Automation::Fortgang Automation::passeEin() {
    if (!modell_.argumente().hat("--einpassen")) return Fortgang::sofort;
    if (!mitScan_) {
        ohneEingepasstenScan(modell_, "--einpassen");
        return Fortgang::sofort;
    }
    modell_.einpassen([](const Ausgang<PunktPassung>& passung) {
        zeile("Einpassen: " + (passung.wert() ? passung.wert()->abweichung : std::string("nicht möglich")));
        if (!passung.gelungen())
            misslungen("--einpassen", textOder(passung.fehler(), "Dafür braucht es 3 bis 8 Punktpaare aus "
                                                                 "„--scanpunkte“ und „--dvtpunkte“."));
    });
    return Fortgang::sofort;
}

Automation::Fortgang Automation::waehleDreiDAnsicht() {
    const Befehlszeile& a = modell_.argumente();
    if (a.hat("--scanansicht"))
        modell_.setzeAnsichtScan(true);
    else if (a.hat("--dvtansicht"))
        modell_.setzeAnsichtScan(false);
    return Fortgang::sofort;
}

// "--fein": the fine fit of a placed scan. Runs also when no scan was loaded,
// to say why it cannot.
Automation::Fortgang Automation::passeFeinEin() {
    if (!modell_.argumente().hat("--fein")) return Fortgang::sofort;
    if (!modell_.eingepasst() || !mitScan_) {
        ohneEingepasstenScan(modell_, "--fein");
        return Fortgang::sofort;
    }
    return starte<Feinpassung>([&](auto fertig) { modell_.feinEinpassen(std::move(fertig)); },
                               [](const Ausgang<Feinpassung>& fein) {
                                   const auto fehler = fein.fehler();
                                   zeile("Fein: " + (fehler               ? fehler->toStdString()
                                                     : fein.wert() ? feinZusammenfassung(*fein.wert())
                                                                   : std::string()));
                                   if (fehler) misslungen("--fein", fehler->toStdString());
                               });
}

// The placement's four columns, the translation last.
Automation::Fortgang Automation::meldeMatrix() {
    if (!modell_.eingepasst()) return Fortgang::sofort;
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
    return Fortgang::sofort;
}

// "--scanstl": the placed scan in the volume's frame. An unplaced scan is not
// written; "ok" would report a file that is not there.
Automation::Fortgang Automation::schreibeScanStl() {
    const auto pfad = modell_.argumente().datei("--scanstl");
    if (!pfad) return Fortgang::sofort;
    if (!modell_.eingepasst() || !mitScan_) {
        ohneEingepasstenScan(modell_, "--scanstl");
        return Fortgang::sofort;
    }
    modell_.scanExportieren(std::filesystem::path(*pfad), [](const Ausgang<std::filesystem::path>& datei) {
        const auto fehler = datei.fehler();
        zeile("Scan-STL: " + textOder(fehler, "ok"));
        if (fehler) misslungen("--scanstl", fehler->toStdString());
    });
    return Fortgang::sofort;
}

// ---- Exports -----------------------------------------------------------------

namespace {

// "--bild" / "--bild3d": one PNG export, written at once; its line reports
// this export alone.
void exportiereBild(Modell& modell, Fortschrittszeile& fortschritt, const char* schalter, bool dreiD,
                    const char* bezeichnung) {
    const auto pfad = modell.argumente().datei(schalter);
    if (!pfad) return;
    fortschritt.zeige(dreiD ? "3D-Bild wird berechnet" : "Ebenenbild wird berechnet");
    modell.bildExportieren(dreiD, std::filesystem::path(*pfad), [&](const Ausgang<std::filesystem::path>& bild) {
        fortschritt.loesche();
        const auto fehler = bild.fehler();
        zeile(std::string(bezeichnung) + " " + textOder(fehler, "ok"));
        // Without the GPU path the start has warned about "--bild3d".
        if (fehler && (modell.metal() || !dreiD)) misslungen(schalter, fehler->toStdString());
    });
}

// The window layout at a fixed size, rendered off screen (mode 4 for the
// 3-D field while the scan is shown alone): absent when no image was rendered.
std::optional<QImage> bildDerFelder(const Modell& modell, Grafik& gpu) {
    constexpr int breite = ansichtsbildBreite, hoehe = ansichtsbildHoehe;
    constexpr double einzug = ansichtsbildRand;
    const std::vector<Feld> felder =
        felderFenster(*modell.vol(), Rechteck{einzug, einzug, breite - 2.0 * einzug, hoehe - 2.0 * einzug},
                      ansichtsbildAbstand, modell.scan() && modell.ansichtScan());
    return gpu.bild(breite, hoehe, felder, modell.zustand());
}

}  // namespace

Automation::Fortgang Automation::schreibeEbenenBild() {
    exportiereBild(modell_, *fortschritt_, "--bild", false, "Bild:");
    return Fortgang::sofort;
}

Automation::Fortgang Automation::schreibeDreiDBild() {
    exportiereBild(modell_, *fortschritt_, "--bild3d", true, "Bild 3D:");
    return Fortgang::sofort;
}

// "--ansicht": the window's fields, GPU path only; no line without an image.
Automation::Fortgang Automation::schreibeAnsicht() {
    const auto pfad = modell_.argumente().datei("--ansicht");
    if (!pfad || !modell_.metal()) return Fortgang::sofort;
    Grafik* gpu = modell_.grafik();
    if (!gpu) {
        misslungen("--ansicht", "Die 3D-Ansicht steht für dieses Volumen nicht zur Verfügung.");
        return Fortgang::sofort;
    }
    fortschritt_->zeige("Ansicht wird berechnet");
    const std::optional<QImage> bild = bildDerFelder(modell_, *gpu);
    if (!bild) {
        fortschritt_->loesche();
        misslungen("--ansicht", "Die Grafikkarte hat kein Bild geliefert.");
        return Fortgang::sofort;
    }
    try {
        speicherePNG(*bild, std::filesystem::path(*pfad));
        fortschritt_->loesche();
        zeile("Ansicht: true");
    } catch (const BildFehler& fehler) {
        fortschritt_->loesche();
        zeile("Ansicht: false");
        misslungen("--ansicht", fehler.what());
    }
    return Fortgang::sofort;
}

// "--stl": the marked range or the grown region as a closed surface.
Automation::Fortgang Automation::schreibeStl() {
    const auto pfad = modell_.argumente().datei("--stl");
    if (!pfad) return Fortgang::sofort;
    if (!modell_.markieren()) {
        // Without "--markieren" the start has warned already.
        if (markierungLeer_) {
            zeile("STL: Es ist nichts markiert, es gibt nichts zu schreiben.");
            misslungen("--stl", "Es ist nichts markiert, es gibt nichts zu schreiben.");
        }
        return Fortgang::sofort;
    }
    // A success may come with a notice (a coarser grid), which is its line.
    return starte<Modell::STLBericht>(
        [&](auto fertig) { modell_.stlExportieren(std::filesystem::path(*pfad), std::move(fertig)); },
        [](const Ausgang<Modell::STLBericht>& stl) {
            const int64_t dreiecke = stl.wert() ? stl.wert()->dreiecke : 0;
            zeile("STL: " + textOder(stl.meldung(), (zahlText(dreiecke) + " Dreiecke").c_str()));
            if (!stl.gelungen()) misslungen("--stl", textOder(stl.fehler(), "Die STL-Datei wurde nicht geschrieben."));
        });
}

// "--film": the axial slice run. "--drehfilm": the turn of the 3-D view,
// GPU path only (without it the command would not start; nothing is
// printed). Each line reports its own film.
Automation::Fortgang Automation::filmSchritt(
    const char* schalter, const char* bezeichnung,
    const std::function<void(std::filesystem::path, Abschluss<std::filesystem::path>)>& befehl) {
    const auto pfad = modell_.argumente().datei(schalter);
    if (!pfad) return Fortgang::sofort;
    return starte<std::filesystem::path>(
        [&](auto fertig) { befehl(std::filesystem::path(*pfad), std::move(fertig)); },
        [schalter, bezeichnung](const Ausgang<std::filesystem::path>& film) {
            const auto fehler = film.fehler();
            zeile(std::string(bezeichnung) + " " + textOder(fehler, "fertig"));
            if (fehler) misslungen(schalter, fehler->toStdString());
        });
}

Automation::Fortgang Automation::schreibeFahrt() {
    return filmSchritt("--film", "Film:", [this](std::filesystem::path ziel, Abschluss<std::filesystem::path> fertig) {
        modell_.filmExportieren(Ebene::axial, std::move(ziel), std::move(fertig));
    });
}

Automation::Fortgang Automation::schreibeDrehung() {
    if (!modell_.metal()) return Fortgang::sofort;
    return filmSchritt("--drehfilm", "Drehfilm:",
                       [this](std::filesystem::path ziel, Abschluss<std::filesystem::path> fertig) {
                           modell_.drehfilmExportieren(std::move(ziel), std::move(fertig));
                       });
}

// ---- After the window has settled ---------------------------------------------

// A second for the window to show its first frames. The model is the timer's
// context: without it (a test's model gone) the chain simply ends.
Automation::Fortgang Automation::pause() {
    auto selbst = shared_from_this();
    QTimer::singleShot(1000, &modell_, [selbst] { selbst->weiter(); });
    return Fortgang::spaeter;
}

namespace {

// A left click's press at `p` (view points) delivered to the view's handler,
// as the window system would deliver it.
void mausDruck(QWidget& w, QEvent::Type art, QPointF p) {
    QMouseEvent e(art, p, w.mapToGlobal(p), Qt::LeftButton,
                  art == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

// "%.1f" with a decimal point whatever the locale.
std::string festText(double wert) {
    char puffer[64];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::fixed, 1);
    return fehler == std::errc() ? std::string(puffer, ende) : std::string();
}

// The point at fractions (u, v) of a field's width and height from its top left.
QPointF imFeld(const Feld& f, double u, double v) { return {f.rect.x + u * f.rect.breite, f.rect.y + v * f.rect.hoehe}; }

}  // namespace

// "--selbsttest": finds the GPU view in the window's widget tree (depth
// first) and drives it with synthetic events: a click at 25 % / 75 % of its
// first field and five up-arrow presses; inside it "--messtest" (two clicks
// in measuring mode) and "--klick3d x,y" (a point-pair click in the first
// 3-D field, with a scan loaded).
Automation::Fortgang Automation::selbsttest() {
    QWidget* wurzel = inhalt();
    const Befehlszeile& a = modell_.argumente();
    if (!a.hat("--selbsttest")) {
        for (const char* schalter : {"--messtest", "--klick3d"})
            if (a.hat(schalter)) misslungen(schalter, "wirkt nur mit „--selbsttest“ und wird übergangen.");
        return Fortgang::sofort;
    }
    MetalAnsicht* gpu = wurzel ? qobject_cast<MetalAnsicht*>(wurzel) : nullptr;
    if (gpu == nullptr && wurzel) gpu = wurzel->findChild<MetalAnsicht*>();
    const std::vector<Feld> felder = gpu ? gpu->felder() : std::vector<Feld>{};
    if (felder.empty()) {
        zeile("Selbsttest: Metal-Ansicht nicht gefunden (Ersatzansicht aktiv)");
        misslungen("--selbsttest", "Die Metal-Ansicht wurde nicht gefunden; der Test lief nicht.");
        return Fortgang::sofort;
    }
    const Volumen& v = *modell_.vol();
    const Feld& f = felder.front();
    const Punkt vorher = modell_.punkt();
    mausDruck(*gpu, QEvent::MouseButtonPress, imFeld(f, 0.25, 0.75));
    const Punkt nachKlick = modell_.punkt();
    for (int i = 0; i < 5; ++i) {
        QKeyEvent taste(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QCoreApplication::sendEvent(gpu, &taste);
    }
    zeile("Selbsttest: vorher " + punktText(vorher) + ", nach Klick " + punktText(nachKlick) + " (erwartet x≈" +
          zahlText(v.nx / 4) + ", y≈" + zahlText(v.ny * 3 / 4) + "), nach 5× Pfeil hoch z=" +
          zahlText(modell_.punkt().z));

    if (a.hat("--messtest")) {
        modell_.setzeMessen(true);
        mausDruck(*gpu, QEvent::MouseButtonPress, imFeld(f, 0.25, 0.3));
        mausDruck(*gpu, QEvent::MouseButtonPress, imFeld(f, 0.75, 0.7));
        const double erwartet = std::hypot(0.5 * static_cast<double>(v.nx) * v.dx, 0.4 * static_cast<double>(v.ny) * v.dy);
        const auto laenge = modell_.messung() ? modell_.messung()->laenge() : std::nullopt;
        zeile("Messung: " + (laenge ? messText(laenge) : std::string("keine")) + ", erwartet " +
              festText(erwartet) + " mm");
    }

    const auto klick = a.zahlen("--klick3d", 2);
    const auto raum = std::find_if(felder.begin(), felder.end(), [](const Feld& x) { return !ebeneVon(x.modus); });
    if (klick && modell_.scan() && raum != felder.end()) {
        modell_.setzePunkteSetzen(true);
        modell_.setzePunkteDVT({});
        modell_.setzePunkteScan({});
        const QPointF p = imFeld(*raum, (*klick)[0] / 100, (*klick)[1] / 100);
        mausDruck(*gpu, QEvent::MouseButtonPress, p);
        mausDruck(*gpu, QEvent::MouseButtonRelease, p);
        if (!modell_.punkteDVT().empty()) {
            const glm::vec3 q = modell_.punkteDVT().front();
            const std::optional<float> wert = v.wertAnzeige({q.x, q.y, q.z});
            zeile("Klick 3D (DVT): " + vektorText(q) + ", Grauwert dort " + zahlText(wert.value_or(-1.0f)) +
                  ", Schwelle " + zahlText(modell_.schwelle()));
        } else if (!modell_.punkteScan().empty()) {
            zeile("Klick 3D (Scan): " + vektorText(modell_.punkteScan().front()));
        } else {
            zeile("Klick 3D: kein Treffer");
        }
    }
    return Fortgang::sofort;
}

// "--schnappschuss": the window's content as PNG; the snapshot has no report
// line, a failure is a warning.
Automation::Fortgang Automation::schnappschuss() {
    const auto pfad = modell_.argumente().datei("--schnappschuss");
    if (!pfad) return Fortgang::sofort;
    QWidget* wurzel = inhalt();
    try {
        if (!wurzel) throw BildFehler("Es gibt kein Fenster.");
        speicherePNG(wurzel->grab().toImage(), std::filesystem::path(*pfad));
    } catch (const BildFehler& fehler) {
        misslungen("--schnappschuss", fehler.what());
    }
    return Fortgang::sofort;
}

Automation::Fortgang Automation::beenden() {
    if (modell_.argumente().hat("--beenden")) QCoreApplication::quit();
    return Fortgang::sofort;
}

}  // namespace kavoskop
