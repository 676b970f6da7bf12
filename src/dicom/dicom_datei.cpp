#include "dicom_datei.hpp"

#include <cmath>

#include "base/abbildung.hpp"
#include "base/byte_leser.hpp"
#include "dekodierung.hpp"
#include "dicom_fehler.hpp"
#include "leser.hpp"

namespace kavoskop {

namespace {

constexpr const char* kImplizit = "1.2.840.10008.1.2";
constexpr const char* kExplizit = "1.2.840.10008.1.2.1";
constexpr const char* kRLE = "1.2.840.10008.1.2.5";
constexpr const char* kJPEGLossless70 = "1.2.840.10008.1.2.4.70";
constexpr const char* kJPEGLossless57 = "1.2.840.10008.1.2.4.57";

// The first `n` code points of a UTF-8 text.
std::string anfang(const std::string& t, std::size_t n) {
    std::size_t i = 0, zeichen = 0;
    while (i < t.size() && zeichen < n) {
        ++i;
        while (i < t.size() && (static_cast<uint8_t>(t[i]) & 0xC0) == 0x80) ++i;
        ++zeichen;
    }
    return t.substr(0, i);
}

// Refuses the transfer syntaxes the program does not read (PS3.6 annex A).
void pruefeTransferSyntax(const std::string& ts) {
    if (ts.empty() || ts == kImplizit || ts == kExplizit || ts == kRLE || ts == kJPEGLossless70 ||
        ts == kJPEGLossless57)
        return;
    if (ts == "1.2.840.10008.1.2.4.90" || ts == "1.2.840.10008.1.2.4.91")
        throw DicomFehler::komprimiert("JPEG 2000");
    if (ts == "1.2.840.10008.1.2.4.80" || ts == "1.2.840.10008.1.2.4.81")
        throw DicomFehler::komprimiert("JPEG-LS");
    if (ts == "1.2.840.10008.1.2.4.50" || ts == "1.2.840.10008.1.2.4.51")
        throw DicomFehler::komprimiert("JPEG, verlustbehaftet");
    if (ts == "1.2.840.10008.1.2.1.99") throw DicomFehler::komprimiert("Deflate");
    if (ts == "1.2.840.10008.1.2.2") throw DicomFehler::komprimiert("Big Endian");
    throw DicomFehler::komprimiert("Kennung " + anfang(ts, 40));
}

bool istGrossbuchstabe(char c) { return c >= 'A' && c <= 'Z'; }

// Number-to-integer rule of Number of Frames and Instance Number.
int64_t ganzzahl(const std::vector<double>& z, int64_t ersatz) {
    if (z.empty() || !std::isfinite(z[0]) || std::fabs(z[0]) >= 1e9) return ersatz;
    return static_cast<int64_t>(std::trunc(z[0]));
}

// Reads one value of the data set into the record by its tag.
void liesWert(const Leser& l, uint16_t gruppe, uint16_t element, std::size_t pos, std::size_t laenge,
              Schicht& s) {
    auto wert16 = [&](int64_t ersatz) -> int64_t { return laenge >= 2 ? l.u16(pos) : ersatz; };
    auto erste = [&](double ersatz) {
        auto z = l.zahlen(pos, laenge);
        return z.empty() ? ersatz : z[0];
    };
    switch ((uint32_t(gruppe) << 16) | element) {
        case 0x00280010: s.rows = wert16(0); break;
        case 0x00280011: s.cols = wert16(0); break;
        case 0x00280100: s.bits = wert16(16); break;
        case 0x00280101: s.gespeichert = wert16(0); break;
        case 0x00280002: s.samples = wert16(1); break;
        case 0x00280008: s.frames = std::max<int64_t>(1, ganzzahl(l.zahlen(pos, laenge), 1)); break;
        case 0x00200013:
            s.hatInstanz = true;
            s.instanz = ganzzahl(l.zahlen(pos, laenge), 0);
            break;
        case 0x00280103: s.vorzeichen = laenge >= 2 && l.u16(pos) == 1; break;
        case 0x00281053: s.slope = erste(1.0); break;
        case 0x00281052: s.inter = erste(0.0); break;
        case 0x00180050: s.dicke = erste(0.0); break;
        case 0x00180088: s.abstand = erste(0.0); break;
        case 0x00280030: s.spacing = l.zahlen(pos, laenge); break;
        case 0x00200032: s.ipp = l.zahlen(pos, laenge); break;
        case 0x00200037: s.iop = l.zahlen(pos, laenge); break;
        case 0x0020000E: s.serie = l.text(pos, laenge); break;
        default: break;
    }
}

// The fragments of encapsulated pixel data (PS3.5 A.4) as one stream; the
// offset table is skipped. A single fragment, the usual case, is a view into
// `l.daten` (without an owner: the caller's bytes); several fragments are
// joined into a buffer of their own. Empty: no record.
GehalteneBytes sammleFragmente(Leser& l, std::string_view name) {
    auto k = l.kopf();
    if (!k || k->gruppe != 0xFFFE) throw DicomFehler::unvollstaendig(std::string(name));
    if (k->element == 0xE0DD) return {};
    if (k->element != 0xE000 || k->laenge < 0 || static_cast<uint64_t>(k->laenge) > l.rest())
        throw DicomFehler::unvollstaendig(std::string(name));
    l.pos += static_cast<std::size_t>(k->laenge);
    std::span<const uint8_t> erstes;
    std::shared_ptr<std::vector<uint8_t>> kopie;
    std::size_t anzahl = 0;
    for (;;) {
        k = l.kopf();
        if (!k || k->gruppe != 0xFFFE) throw DicomFehler::unvollstaendig(std::string(name));
        if (k->element == 0xE0DD) {
            if (anzahl <= 1) return GehalteneBytes(erstes, nullptr);
            return GehalteneBytes(*kopie, kopie);
        }
        if (k->element != 0xE000 || k->laenge < 0 || static_cast<uint64_t>(k->laenge) > l.rest())
            throw DicomFehler::unvollstaendig(std::string(name));
        auto teil = l.daten.subspan(l.pos, static_cast<std::size_t>(k->laenge));
        if (anzahl == 0) {
            erstes = teil;
        } else {
            if (anzahl == 1) kopie = std::make_shared<std::vector<uint8_t>>(erstes.begin(), erstes.end());
            kopie->insert(kopie->end(), teil.begin(), teil.end());
        }
        ++anzahl;
        l.pos += teil.size();
    }
}

bool geometrieBrauchbar(const Schicht& s) {
    return s.rows >= 1 && s.rows <= 8192 && s.cols >= 1 && s.cols <= 8192 && s.samples == 1 &&
           (s.bits == 8 || s.bits == 16);
}

std::optional<Schicht> liesKopf(std::span<const uint8_t> daten, std::string_view name) {
    if (daten.size() <= 256) return std::nullopt;
    Leser l{daten, 0, true};
    std::string ts;

    // Preamble and file meta group (PS3.10 7.1), or a bare data set.
    if (l.text(128, 4) == "DICM") {
        l.pos = 132;
        while (l.rest() >= 8 && l.u16(l.pos) == 0x0002) {
            auto k = l.kopf();
            if (!k || k->laenge < 0 || static_cast<uint64_t>(k->laenge) > l.rest()) return std::nullopt;
            const auto laenge = static_cast<std::size_t>(k->laenge);
            if (k->gruppe == 0x0002 && k->element == 0x0010) ts = l.text(l.pos, laenge);
            l.pos += laenge;
        }
    } else {
        const uint16_t gruppe = l.u16(0);
        if (gruppe != 0x0002 && gruppe != 0x0008) return std::nullopt;
    }

    pruefeTransferSyntax(ts);
    if (ts == kImplizit) {
        l.explizit = false;
    } else if (ts.empty()) {
        const std::string vr = l.text(l.pos + 4, 2);
        l.explizit = vr.size() == 2 && istGrossbuchstabe(vr[0]) && istGrossbuchstabe(vr[1]);
    } else {
        l.explizit = true;
    }
    const bool gekapselt = ts.rfind("1.2.840.10008.1.2.4.", 0) == 0 || ts == kRLE;

    // Data set walk up to the pixel data. A file that ends on the way has no
    // image; if its geometry was read by then, it is marked as a slice that
    // is missing its pixels.
    Schicht s;
    s.datei = std::string(name);
    auto abgebrochen = [&s]() -> std::optional<Schicht> {
        if (!geometrieBrauchbar(s)) return std::nullopt;
        s.unvollstaendig = true;
        s.pixel = {};
        return std::move(s);
    };
    std::optional<ElementKopf> pixelKopf;
    for (;;) {
        auto k = l.kopf();
        if (!k) return abgebrochen();
        if (k->gruppe == 0x7FE0 && k->element == 0x0010) {
            pixelKopf = k;
            break;
        }
        if (k->laenge < 0) {
            if (!l.ueberspringe(0)) return abgebrochen();
            continue;
        }
        if (static_cast<uint64_t>(k->laenge) > l.rest()) return abgebrochen();
        const auto laenge = static_cast<std::size_t>(k->laenge);
        liesWert(l, k->gruppe, k->element, l.pos, laenge, s);
        l.pos += laenge;
    }

    if (pixelKopf->laenge < 0) {
        if (!gekapselt) throw DicomFehler::komprimiert("gekapselte Pixeldaten ohne bekanntes Verfahren");
        s.pixel = sammleFragmente(l, name);
        if (s.pixel.empty()) return std::nullopt;
    } else {
        if (gekapselt) return std::nullopt;
        if (static_cast<uint64_t>(pixelKopf->laenge) > l.rest()) return abgebrochen();
        s.pixel = GehalteneBytes(daten.subspan(l.pos, static_cast<std::size_t>(pixelKopf->laenge)), nullptr);
    }

    if (!geometrieBrauchbar(s)) return std::nullopt;

    if (gekapselt) {
        if (s.frames != 1) throw DicomFehler::komprimiert("komprimierte Datei mit mehreren Schichten");
        if (ts == kRLE) {
            s.verfahren = Schicht::Verfahren::rle;
        } else {
            if (s.bits != 16) throw DicomFehler::komprimiert("JPEG Lossless mit 8 Bit");
            s.verfahren = Schicht::Verfahren::jpegLossless;
        }
    } else {
        // rows, cols <= 8192 and bits <= 16 keep the product of one frame
        // small; the frame count comes from the file and is checked by
        // division. (A decoded frame always has exactly its size.)
        const uint64_t proFrame = static_cast<uint64_t>(s.rows) * static_cast<uint64_t>(s.cols) *
                                  static_cast<uint64_t>(s.bits / 8);
        if (static_cast<uint64_t>(s.frames) > s.pixel.size() / proFrame) return abgebrochen();
    }

    if (s.slope == 0.0) s.slope = 1.0;
    return s;
}

}  // namespace

std::optional<Schicht> liesDicomKopf(std::span<const uint8_t> daten, std::string_view name) {
    try {
        return liesKopf(daten, name);
    } catch (const DatenEnde&) {
        return std::nullopt;  // the walk checks its reads; this is the last guard
    }
}

void dekodiere(Schicht& s) {
    if (s.verfahren == Schicht::Verfahren::keins) return;
    std::optional<BildBytes> bild;
    try {
        bild = s.pixel.lies([&s](std::span<const uint8_t> strom) {
            return s.verfahren == Schicht::Verfahren::rle
                       ? dekodiereRLE(strom, s.cols, s.rows, static_cast<int>(s.bits / 8))
                       : dekodiereJPEGLossless(strom, s.cols, s.rows);
        });
    } catch (const DateiGekuerzt&) {
        throw DicomFehler::unvollstaendig(s.datei);
    }
    if (!bild)
        throw DicomFehler::format("Eine komprimierte Schicht ließ sich nicht entpacken (" + s.datei +
                                  "). Die Datei ist beschädigt oder unvollständig.");
    auto halter = std::make_shared<const BildBytes>(std::move(*bild));
    s.pixel = GehalteneBytes(std::span<const uint8_t>(*halter), halter);
    s.verfahren = Schicht::Verfahren::keins;
}

std::optional<Schicht> liesDicomKopf(const std::filesystem::path& pfad) {
    auto abbildung = Abbildung::oeffne(pfad);
    if (!abbildung) return std::nullopt;
    const std::string name = pfad.filename().string();
    try {
        auto s = abbildung->lies([&name](std::span<const uint8_t> daten) { return liesDicomKopf(daten, name); });
        // A view without an owner points into the mapping.
        if (s && !s->pixel.empty() && !s->pixel.halter()) s->pixel = s->pixel.gehaltenVon(std::move(abbildung));
        return s;
    } catch (const DateiGekuerzt&) {
        // Cut short while it was read: the missing part read as zeros.
        throw DicomFehler::unvollstaendig(name);
    }
}

namespace {

std::optional<Schicht> fertig(std::optional<Schicht> s) {
    if (!s || s->unvollstaendig) return std::nullopt;
    dekodiere(*s);
    return s;
}

}  // namespace

std::optional<Schicht> liesDicom(std::span<const uint8_t> daten, std::string_view name) {
    return fertig(liesDicomKopf(daten, name));
}

std::optional<Schicht> liesDicom(const std::filesystem::path& pfad) { return fertig(liesDicomKopf(pfad)); }

}  // namespace kavoskop
