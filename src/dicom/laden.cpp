#include "laden.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "base/abbildung.hpp"
#include "base/parallele_schleife.hpp"
#include "base/systemgrund.hpp"
#include "dicom_datei.hpp"
#include "dicom_fehler.hpp"

namespace kavoskop {

namespace fs = std::filesystem;

namespace {

static_assert(std::endian::native == std::endian::little, "Die Umrechnung liest Little-Endian-Proben direkt");

// Extensions of files that are never read as DICOM.
constexpr std::array<std::string_view, 25> kKeinDicom = {
    "txt", "xml", "pdf", "jpg", "jpeg", "png", "bmp", "html", "htm", "exe", "dll", "ini", "inf",
    "zip", "json", "stl", "ply", "key", "pptx", "docx", "xlsx", "mp4", "mov", "app", "npz"};

std::string klein(std::string t) {
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t;
}

std::string gross(std::string t) {
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return t;
}

bool istKandidat(const fs::directory_entry& e) {
    std::error_code ec;
    const bool datei = e.is_regular_file(ec);
    if (ec || !datei) return false;
    const fs::path& p = e.path();
    if (gross(p.filename().string()) == "DICOMDIR") return false;
    std::string endung = p.extension().string();
    if (!endung.empty()) endung = klein(endung.substr(1));
    return std::find(kKeinDicom.begin(), kKeinDicom.end(), endung) == kKeinDicom.end();
}

bool versteckt(const fs::path& p) {
    const std::string name = p.filename().string();
    return !name.empty() && name[0] == '.';
}

std::vector<fs::path> kandidaten(const fs::path& ordner, bool rekursiv) {
    std::vector<fs::path> aus;
    std::error_code ec;
    if (rekursiv) {
        fs::recursive_directory_iterator it(ordner, fs::directory_options::skip_permission_denied, ec);
        if (ec) throw DicomFehler::format(systemGrund(ec.value()));
        for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) throw DicomFehler::format(systemGrund(ec.value()));
            if (versteckt(it->path())) {
                it.disable_recursion_pending();
                continue;
            }
            if (istKandidat(*it)) aus.push_back(it->path());
        }
        if (ec) throw DicomFehler::format(systemGrund(ec.value()));
    } else {
        fs::directory_iterator it(ordner, ec);
        if (ec) throw DicomFehler::format(systemGrund(ec.value()));
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) throw DicomFehler::format(systemGrund(ec.value()));
            if (!versteckt(it->path()) && istKandidat(*it)) aus.push_back(it->path());
        }
        if (ec) throw DicomFehler::format(systemGrund(ec.value()));
    }
    return aus;
}

std::string schluessel(const Schicht& s) {
    return s.serie + "|" + std::to_string(s.rows) + "|" + std::to_string(s.cols);
}

void melde(const Fortschritt& f, double wert) {
    if (f) f(wert);
}

struct Gelesen {
    std::vector<Schicht> schichten;       // in completion order; compressed ones not yet decoded
    std::vector<Schicht> unvollstaendige;  // header read, pixel data cut short
};

// Reads the files with at most four at once. A file that fails to read
// is left out unless its error is about the folder as a whole (a format
// error); when no file gives a slice, the first error explains why.
Gelesen liesAlle(const std::vector<fs::path>& dateien, const Fortschritt& fortschritt) {
    std::mutex sperre;
    Gelesen ergebnis;
    std::exception_ptr ersterFehler, fatalerFehler;
    std::size_t fertig = 0;

    parallelFuer(static_cast<int64_t>(dateien.size()), 4, [&](int64_t i) {
        std::optional<Schicht> s;
        std::exception_ptr fehler;
        bool fatal = false;
        try {
            s = liesDicomKopf(dateien[static_cast<std::size_t>(i)]);
        } catch (const DicomFehler& f) {
            fehler = std::current_exception();
            fatal = f.art() == DicomFehler::Art::format;
        } catch (...) {
            fehler = std::current_exception();
        }
        double anteil;
        {
            std::lock_guard lock(sperre);
            if (s) (s->unvollstaendig ? ergebnis.unvollstaendige : ergebnis.schichten).push_back(std::move(*s));
            if (fehler && !ersterFehler) ersterFehler = fehler;
            if (fatal && !fatalerFehler) fatalerFehler = fehler;
            ++fertig;
            anteil = static_cast<double>(fertig) / static_cast<double>(dateien.size());
        }
        melde(fortschritt, 0.9 * anteil);
    });

    if (fatalerFehler) std::rethrow_exception(fatalerFehler);
    if (ergebnis.schichten.empty()) {
        if (ersterFehler) std::rethrow_exception(ersterFehler);
        throw DicomFehler::keineBilder();
    }
    return ergebnis;
}

// --- Conversion of the samples into the volume's values -------------------

int16_t rundeUndBegrenze(double w) {
    if (std::isnan(w)) return 32767;
    w = std::round(w);  // halves away from zero
    if (w < -32768.0) return -32768;
    if (w > 32767.0) return 32767;
    return static_cast<int16_t>(w);
}

// How a record's raw samples become values; decided once per slice.
struct Umrechnung {
    int64_t bits = 16;
    bool vorzeichen = false;
    int64_t gespeichert = 0;  // only 2..15 matter for signed 16-bit samples
    double slope = 1, inter = 0;

    static Umrechnung von(const Schicht& s) {
        Umrechnung u{s.bits, s.vorzeichen, 0, s.slope, s.inter};
        if (s.bits == 16 && s.vorzeichen && s.gespeichert >= 2 && s.gespeichert <= 15) u.gespeichert = s.gespeichert;
        return u;
    }
    bool identisch() const { return slope == 1.0 && inter == 0.0; }
    bool operator==(const Umrechnung&) const = default;

    // The sample that a raw pattern stands for.
    int64_t probe(uint32_t roh) const {
        if (bits == 8) return vorzeichen ? static_cast<int8_t>(roh) : static_cast<int64_t>(roh);
        if (!vorzeichen) return roh;
        if (gespeichert) {
            const int schieb = 16 - static_cast<int>(gespeichert);
            return static_cast<int16_t>(static_cast<uint16_t>(roh << schieb)) >> schieb;
        }
        return static_cast<int16_t>(roh);
    }
    int16_t wert(uint32_t roh) const {
        const int64_t p = probe(roh);
        if (identisch()) return rundeUndBegrenze(static_cast<double>(p));
        return rundeUndBegrenze(static_cast<double>(p) * slope + inter);
    }
};

// A lookup table over every raw pattern, rebuilt only when a slice's
// conversion differs from the previous one.
struct Tabelle {
    std::optional<Umrechnung> fuer;
    std::vector<int16_t> werte;
    const int16_t* hole(const Umrechnung& u) {
        if (!fuer || !(*fuer == u)) {
            const uint32_t n = u.bits == 8 ? 256u : 65536u;
            werte.resize(n);
            for (uint32_t r = 0; r < n; ++r) werte[r] = u.wert(r);
            fuer = u;
        }
        return werte.data();
    }
};

inline uint16_t lies16(const uint8_t* p) {
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}

template <class Abbilden>
void zeilen(const uint8_t* quelle, int16_t* ziel, int64_t rows, int64_t cols, int64_t breite, bool spiegelX,
            bool spiegelY, Abbilden f) {
    for (int64_t i = 0; i < rows; ++i) {
        const uint8_t* q = quelle + i * cols * breite;
        int16_t* z = ziel + (spiegelY ? rows - 1 - i : i) * cols;
        if (spiegelX)
            for (int64_t j = 0; j < cols; ++j) z[cols - 1 - j] = f(q + j * breite);
        else
            for (int64_t j = 0; j < cols; ++j) z[j] = f(q + j * breite);
    }
}

void wandle(const Umrechnung& u, const uint8_t* quelle, int16_t* ziel, int64_t rows, int64_t cols, bool spiegelX,
            bool spiegelY, Tabelle& tabelle) {
    if (u.bits == 16 && u.identisch() && u.vorzeichen && !u.gespeichert) {
        // Two's complement as stored: the values are the bytes.
        if (!spiegelX && !spiegelY) {
            std::memcpy(ziel, quelle, static_cast<std::size_t>(rows * cols) * 2);
            return;
        }
        zeilen(quelle, ziel, rows, cols, 2, spiegelX, spiegelY,
               [](const uint8_t* p) { return static_cast<int16_t>(lies16(p)); });
        return;
    }
    if (u.bits == 16 && u.identisch() && !u.vorzeichen) {
        zeilen(quelle, ziel, rows, cols, 2, spiegelX, spiegelY,
               [](const uint8_t* p) { return static_cast<int16_t>(std::min<uint16_t>(lies16(p), 32767)); });
        return;
    }
    const int16_t* t = tabelle.hole(u);
    if (u.bits == 8)
        zeilen(quelle, ziel, rows, cols, 1, spiegelX, spiegelY, [t](const uint8_t* p) { return t[*p]; });
    else
        zeilen(quelle, ziel, rows, cols, 2, spiegelX, spiegelY, [t](const uint8_t* p) { return t[lies16(p)]; });
}

bool endlich(const std::vector<double>& z) {
    return std::all_of(z.begin(), z.end(), [](double w) { return std::isfinite(w); });
}

// --- The steps of baue -----------------------------------------------------

// Row direction (o[0..2]), column direction (o[3..5]) and the slice normal
// n = row x column.
struct Ausrichtung {
    std::array<double, 6> o = {1, 0, 0, 0, 1, 0};
    std::array<double, 3> n = {0, 0, 1};
};

// The first record's orientation; without a usable one the standard
// orientation, with a notice.
Ausrichtung ausrichtung(const Schicht& ref, std::vector<std::string>& hinweise) {
    Ausrichtung a;
    if (ref.iop.size() == 6 && endlich(ref.iop)) {
        std::copy(ref.iop.begin(), ref.iop.end(), a.o.begin());
    } else {
        hinweise.push_back(
            "Die Datei enthält keine Angabe zur Ausrichtung. Rechts und links können vertauscht sein. Bitte an "
            "einem eindeutigen Befund prüfen, bevor das Bild verwendet wird.");
    }
    const auto& o = a.o;
    a.n = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5], o[0] * o[4] - o[1] * o[3]};
    return a;
}

// How the ordered records stack up.
struct Stapel {
    bool umkehren = false;        // the first record is the top slice
    std::optional<double> schritt;  // the median distance of neighbours, if positive
};

// Orders the records of several files along the slice normal, or by image
// number when positions are missing or all equal.
Stapel ordne(std::vector<Schicht>& schichten, const std::array<double, 3>& n, std::vector<std::string>& hinweise) {
    Stapel stapel;
    bool nachPosition = std::all_of(schichten.begin(), schichten.end(),
                                    [](const Schicht& s) { return s.ipp.size() == 3 && endlich(s.ipp); });
    std::vector<double> pos(schichten.size());
    if (nachPosition) {
        for (std::size_t i = 0; i < schichten.size(); ++i)
            pos[i] = schichten[i].ipp[0] * n[0] + schichten[i].ipp[1] * n[1] + schichten[i].ipp[2] * n[2];
        const auto [mn, mx] = std::minmax_element(pos.begin(), pos.end());
        nachPosition = *mx - *mn > 0.000001;
    }
    std::vector<std::size_t> ordnung(schichten.size());
    for (std::size_t i = 0; i < ordnung.size(); ++i) ordnung[i] = i;
    if (nachPosition) {
        std::stable_sort(ordnung.begin(), ordnung.end(), [&](std::size_t a, std::size_t b) {
            if (pos[a] != pos[b]) return pos[a] < pos[b];
            return schichten[a].instanz < schichten[b].instanz;
        });
        std::vector<double> schritte;
        for (std::size_t i = 1; i < ordnung.size(); ++i) schritte.push_back(pos[ordnung[i]] - pos[ordnung[i - 1]]);
        std::vector<double> sortiert = schritte;
        std::sort(sortiert.begin(), sortiert.end());
        const double m = sortiert[(ordnung.size() - 1) / 2];
        if (m > 0) stapel.schritt = m;
        if (std::any_of(schritte.begin(), schritte.end(),
                        [m](double s) { return std::fabs(s - m) > 0.05 * std::fabs(m) + 0.001; }))
            hinweise.push_back("Der Schichtabstand ist nicht gleichmäßig, vielleicht fehlen Schichten.");
        stapel.umkehren = n[2] < 0;
    } else {
        const bool alle = std::all_of(schichten.begin(), schichten.end(), [](const Schicht& s) { return s.hatInstanz; });
        std::vector<int64_t> nummern;
        for (const auto& s : schichten) nummern.push_back(s.instanz);
        std::sort(nummern.begin(), nummern.end());
        if (!alle || std::adjacent_find(nummern.begin(), nummern.end()) != nummern.end())
            throw DicomFehler::format(
                "Die Dateien enthalten weder Schichtpositionen noch Bildnummern. Die Reihenfolge der Schichten "
                "lässt sich nicht bestimmen.");
        std::stable_sort(ordnung.begin(), ordnung.end(), [&](std::size_t a, std::size_t b) {
            return schichten[a].instanz < schichten[b].instanz;
        });
        hinweise.push_back(
            "Die Dateien enthalten keine Schichtpositionen, sortiert wurde nach Bildnummer. Oben und unten "
            "können vertauscht sein, bitte am Bild prüfen.");
    }
    std::vector<Schicht> geordnet;
    geordnet.reserve(schichten.size());
    for (std::size_t i : ordnung) geordnet.push_back(std::move(schichten[i]));
    schichten = std::move(geordnet);
    return stapel;
}

// Which image axes run against the volume's.
struct Spiegelung {
    bool x = false, y = false;
};

// Accepts axial slices, tilted ones with a notice, and refuses the rest.
Spiegelung pruefeAxial(const std::array<double, 6>& o, std::vector<std::string>& hinweise) {
    const double a = std::fabs(o[0]), b = std::fabs(o[4]);
    if (!(a >= 0.95 && b >= 0.95)) {
        if (a >= 0.7 && b >= 0.7)
            hinweise.push_back(
                "Die Aufnahme ist gekippt gespeichert. Die drei Ebenen sind dadurch schräg, Seiten und Ebenen bitte "
                "am Bild prüfen.");
        else
            throw DicomFehler::format(
                "Diese Aufnahme ist nicht axial geschichtet. Der Viewer kann sie nicht seitenrichtig darstellen und "
                "öffnet sie deshalb nicht.");
    }
    return {o[0] < 0, o[4] < 0};
}

struct Voxelgroesse {
    double dx, dy, dz;
};

// From the pixel spacing and the slice distance; what is missing or out of
// range is estimated from the other, with a notice for the pixel size.
Voxelgroesse voxelgroesse(const std::vector<double>& spacing, double abstand, std::vector<std::string>& hinweise) {
    const double s = (std::isfinite(abstand) && abstand > 0.0001 && abstand < 100) ? abstand : 0.0;
    double dx, dy;
    auto gueltig = [](double w) { return std::isfinite(w) && w > 0.0001 && w < 100; };
    if (spacing.size() == 2 && gueltig(spacing[0]) && gueltig(spacing[1])) {
        dy = spacing[0];
        dx = spacing[1];
    } else {
        dx = dy = s > 0 ? s : 1.0;
        hinweise.push_back("Die Datei enthält keine gültige Pixelgröße. Maßstab und Seitenverhältnis sind geschätzt.");
    }
    return {dx, dy, s > 0 ? s : dy};
}

// Every record must hold what its slice needs (liesDicomKopf guarantees it;
// a compressed record's decoder gives exactly one frame, and it has a stream
// for each of its frames).
void pruefeSchichten(const std::vector<Schicht>& schichten, int64_t rows, int64_t cols, int64_t frames,
                     bool mehrfach) {
    for (const auto& t : schichten) {
        const uint64_t bedarf = static_cast<uint64_t>(rows * cols * (t.bits / 8)) * (mehrfach ? static_cast<uint64_t>(frames) : 1);
        const bool komprimiert = t.verfahren != Schicht::Verfahren::keins;
        if (t.rows != rows || t.cols != cols || (t.bits != 8 && t.bits != 16) || t.unvollstaendig ||
            (komprimiert ? t.frameAnfang.size() != static_cast<std::size_t>(t.frames) + 1 : t.pixel.size() < bedarf))
            throw std::invalid_argument("baue: Schichten passen nicht zusammen");
    }
}

// Converts the ordered records into the volume's slices, slice k of the
// stack into slice k (or nz - 1 - k when reversed) of the volume; a
// multi-frame record gives frame k. Slices are converted on up to four
// threads; each writes only its own target slice and releases only its own
// record. A compressed slice (or frame of a compressed multi-frame record) is
// decoded right before its conversion, so no more decoded frames are alive
// than there are threads. The first failure stops the others and is thrown.
// Small volumes stay on the calling thread.
void fuelle(Volumen& vol, std::vector<Schicht>& schichten, bool mehrfach, bool umkehren, Spiegelung spiegel,
            const Fortschritt& fortschritt) {
    const int64_t nx = vol.nx, ny = vol.ny, nz = vol.nz;
    const int64_t proSchicht = nx * ny;
    const int64_t faeden = nx * ny * nz < (int64_t{1} << 22) ? 1 : std::min<int64_t>(4, (nz + 15) / 16);
    std::vector<Tabelle> tabellen(static_cast<std::size_t>(faeden));  // one per thread

    parallelFuer(nz, faeden, [&](int64_t k, int64_t faden) {
        Schicht& q = schichten[mehrfach ? 0 : static_cast<std::size_t>(k)];
        const int64_t breite = q.bits / 8;
        int16_t* ziel = vol.v + (umkehren ? nz - 1 - k : k) * proSchicht;
        auto umrechnen = [&](std::span<const uint8_t> bytes, int64_t frame) {
            wandle(Umrechnung::von(q), bytes.data() + frame * proSchicht * breite, ziel, ny, nx, spiegel.x,
                   spiegel.y, tabellen[static_cast<std::size_t>(faden)]);
        };
        try {
            if (q.verfahren != Schicht::Verfahren::keins) {
                // Several records contribute their first frame each.
                const BildBytes frame = dekodiereFrame(q, mehrfach ? k : 0);
                umrechnen(frame, 0);
            } else {
                q.pixel.lies([&](std::span<const uint8_t> bytes) { umrechnen(bytes, mehrfach ? k : 0); });
            }
        } catch (const DateiGekuerzt&) {
            // Cut short while mapped: the missing part read as zeros.
            throw DicomFehler::unvollstaendig(q.datei);
        }
        if (!mehrfach) q.pixel.gibFrei();  // the file's mapping or the decoded frame goes with it
        if (k % 16 == 0) melde(fortschritt, 0.9 + 0.08 * static_cast<double>(k) / static_cast<double>(nz));
    });
}

}  // namespace

std::shared_ptr<Volumen> baue(std::vector<Schicht> schichten, std::vector<std::string> hinweise,
                              const Fortschritt& fortschritt) {
    if (schichten.empty()) throw std::invalid_argument("baue: keine Schichten");
    // The first record speaks for the acquisition (ordering moves it).
    const int64_t rows = schichten.front().rows, cols = schichten.front().cols, frames = schichten.front().frames;
    const std::vector<double> spacing = schichten.front().spacing;
    double abstand = schichten.front().abstand > 0 ? schichten.front().abstand : schichten.front().dicke;
    const Ausrichtung richtung = ausrichtung(schichten.front(), hinweise);

    if (std::any_of(schichten.begin(), schichten.end(), [](const Schicht& s) { return s.verlustbehaftet; }))
        hinweise.push_back(
            "Das DVT ist verlustbehaftet komprimiert gespeichert; Grauwerte können leicht vom Original abweichen.");

    if (schichten.size() == 1 && frames == 1)
        throw DicomFehler::format("Es wurde nur eine einzelne Schicht gefunden, kein Volumen.");

    const bool mehrfach = schichten.size() == 1;  // one record with two or more frames
    Stapel stapel;
    if (mehrfach)
        hinweise.push_back(
            "Alle Schichten liegen in einer Datei. Die Reihenfolge wird wie in der Datei übernommen: oben und "
            "unten bitte am Bild prüfen.");
    else
        stapel = ordne(schichten, richtung.n, hinweise);
    abstand = stapel.schritt.value_or(abstand);

    const Spiegelung spiegel = pruefeAxial(richtung.o, hinweise);
    const auto [dx, dy, dz] = voxelgroesse(spacing, abstand, hinweise);

    const int64_t nx = cols, ny = rows, nz = mehrfach ? frames : static_cast<int64_t>(schichten.size());
    // rows and cols are at most 8192 and nz below 10^9: no overflow in 64 bits.
    if (nx * ny * nz > 1'999'999'999) throw DicomFehler::format("Das Volumen ist zu groß.");
    pruefeSchichten(schichten, rows, cols, frames, mehrfach);

    auto vol = std::make_shared<Volumen>(nx, ny, nz, dx, dy, dz);
    vol->hinweise = std::move(hinweise);
    fuelle(*vol, schichten, mehrfach, stapel.umkehren, spiegel, fortschritt);
    schichten.clear();

    vol->berechneFenster();
    melde(fortschritt, 1.0);
    return vol;
}

std::shared_ptr<Volumen> ladeVolumen(const fs::path& pfad, const Fortschritt& fortschritt) {
    if (pfad.empty()) throw DicomFehler::format("Es lassen sich nur Ordner und Dateien auf diesem Rechner öffnen.");

    std::error_code ec;
    const fs::file_status art = fs::status(pfad, ec);
    // A path that is not there (a typing error, an unmounted share) says so
    // rather than that it holds no DICOM slices.
    if (art.type() == fs::file_type::not_found)
        throw DicomFehler::format("„" + pfad.string() + "“ existiert nicht.");
    const bool ordner = fs::is_directory(art);
    std::optional<std::string> gewaehlt;
    fs::path suchordner = pfad;
    if (!ordner) {
        auto s = liesDicomKopf(pfad);
        if (!s || s->unvollstaendig) throw DicomFehler::keineBilder();
        if (s->frames > 1) {
            std::vector<Schicht> eine;
            eine.push_back(std::move(*s));
            return baue(std::move(eine), {}, fortschritt);
        }
        gewaehlt = schluessel(*s);
        suchordner = pfad.parent_path();
        if (suchordner.empty()) suchordner = ".";
    }

    const auto dateien = kandidaten(suchordner, ordner);
    if (dateien.empty()) throw DicomFehler::keineBilder();
    auto [schichten, unvollstaendige] = liesAlle(dateien, fortschritt);

    // Group by acquisition, keeping the completion order inside each group.
    struct Gruppe {
        std::string schluessel;
        std::vector<Schicht> schichten;
        int64_t groesse = 0;
    };
    std::vector<Gruppe> gruppen;
    std::unordered_map<std::string, std::size_t> index;
    for (auto& s : schichten) {
        std::string k = schluessel(s);
        auto [it, neu] = index.try_emplace(k, gruppen.size());
        if (neu) gruppen.push_back({std::move(k), {}, 0});
        Gruppe& g = gruppen[it->second];
        g.groesse += s.frames;
        g.schichten.push_back(std::move(s));
    }
    std::size_t wahl = 0;
    bool gefunden = false;
    if (gewaehlt) {
        auto it = index.find(*gewaehlt);
        if (it != index.end()) {
            wahl = it->second;
            gefunden = true;
        }
    }
    if (!gefunden)
        for (std::size_t i = 1; i < gruppen.size(); ++i)
            if (gruppen[i].groesse > gruppen[wahl].groesse) wahl = i;

    std::vector<std::string> hinweise;
    const auto grosse = std::count_if(gruppen.begin(), gruppen.end(), [](const Gruppe& g) { return g.groesse >= 20; });
    if (grosse >= 2)
        hinweise.push_back("In diesem Ordner liegen " + std::to_string(grosse) + " Aufnahmen. Gezeigt wird " +
                           (gewaehlt ? "die Aufnahme der gewählten Datei" : "die mit den meisten Schichten") + " (" +
                           std::to_string(gruppen[wahl].groesse) +
                           " Schichten). Wenn das die falsche ist, bitte den Ordner der gewünschten Aufnahme öffnen.");

    // Files of the chosen acquisition whose pixel data is cut short are
    // missing from the volume: say how many and name the first.
    std::vector<std::string> fehlend;
    for (const Schicht& s : unvollstaendige)
        if (schluessel(s) == gruppen[wahl].schluessel) fehlend.push_back(s.datei);
    if (!fehlend.empty()) {
        const std::string erste = *std::min_element(fehlend.begin(), fehlend.end());
        hinweise.push_back(fehlend.size() == 1
                               ? "Eine Datei dieser Aufnahme ist unvollständig und wurde übergangen (" + erste +
                                     "). Vielleicht wurde sie nicht ganz kopiert oder aus OneDrive noch nicht ganz "
                                     "geladen."
                               : std::to_string(fehlend.size()) +
                                     " Dateien dieser Aufnahme sind unvollständig und wurden übergangen (zuerst " +
                                     erste +
                                     "). Vielleicht wurden sie nicht ganz kopiert oder aus OneDrive noch nicht ganz "
                                     "geladen.");
    }

    auto gewaehlteSchichten = std::move(gruppen[wahl].schichten);
    gruppen.clear();  // other acquisitions' files are released before the build
    return baue(std::move(gewaehlteSchichten), std::move(hinweise), fortschritt);
}

}  // namespace kavoskop
