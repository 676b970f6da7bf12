#include "dicom_datei.hpp"

#include <cmath>

#include "abbildung.hpp"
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
// `l.daten`, which outlives the decode, so its bytes are not copied; several
// fragments are joined in `kopie`. Empty: no record.
std::span<const uint8_t> sammleFragmente(Leser& l, std::string_view name, std::vector<uint8_t>& kopie) {
    auto k = l.kopf();
    if (!k || k->gruppe != 0xFFFE) throw DicomFehler::unvollstaendig(std::string(name));
    if (k->element == 0xE0DD) return {};
    if (k->element != 0xE000 || k->laenge < 0 || static_cast<uint64_t>(k->laenge) > l.rest())
        throw DicomFehler::unvollstaendig(std::string(name));
    l.pos += static_cast<std::size_t>(k->laenge);
    std::span<const uint8_t> erstes;
    std::size_t anzahl = 0;
    for (;;) {
        k = l.kopf();
        if (!k || k->gruppe != 0xFFFE) throw DicomFehler::unvollstaendig(std::string(name));
        if (k->element == 0xE0DD) return anzahl <= 1 ? erstes : std::span<const uint8_t>(kopie);
        if (k->element != 0xE000 || k->laenge < 0 || static_cast<uint64_t>(k->laenge) > l.rest())
            throw DicomFehler::unvollstaendig(std::string(name));
        auto teil = l.daten.subspan(l.pos, static_cast<std::size_t>(k->laenge));
        if (anzahl == 0) {
            erstes = teil;
        } else {
            if (anzahl == 1) kopie.assign(erstes.begin(), erstes.end());
            kopie.insert(kopie.end(), teil.begin(), teil.end());
        }
        ++anzahl;
        l.pos += teil.size();
    }
}

}  // namespace

std::optional<Schicht> liesDicom(std::span<const uint8_t> daten, std::string_view name) {
    if (daten.size() <= 256) return std::nullopt;
    Leser l{daten, 0, true};
    std::string ts;

    // Preamble and file meta group (PS3.10 7.1), or a bare data set.
    if (l.text(128, 4) == "DICM") {
        l.pos = 132;
        while (l.rest() >= 8 && daten[l.pos] == 0x02 && daten[l.pos + 1] == 0x00) {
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

    // Data set walk up to the pixel data.
    Schicht s;
    s.datei = std::string(name);
    std::optional<ElementKopf> pixelKopf;
    for (;;) {
        auto k = l.kopf();
        if (!k) return std::nullopt;
        if (k->gruppe == 0x7FE0 && k->element == 0x0010) {
            pixelKopf = k;
            break;
        }
        if (k->laenge < 0) {
            if (!l.ueberspringe(0)) return std::nullopt;
            continue;
        }
        if (static_cast<uint64_t>(k->laenge) > l.rest()) return std::nullopt;
        const auto laenge = static_cast<std::size_t>(k->laenge);
        liesWert(l, k->gruppe, k->element, l.pos, laenge, s);
        l.pos += laenge;
    }

    std::vector<uint8_t> stromKopie;
    std::span<const uint8_t> strom;
    if (pixelKopf->laenge < 0) {
        if (!gekapselt) throw DicomFehler::komprimiert("gekapselte Pixeldaten ohne bekanntes Verfahren");
        strom = sammleFragmente(l, name, stromKopie);
        if (strom.empty()) return std::nullopt;
    } else {
        if (gekapselt) return std::nullopt;
        if (static_cast<uint64_t>(pixelKopf->laenge) > l.rest()) return std::nullopt;
        s.pixel = daten.subspan(l.pos, static_cast<std::size_t>(pixelKopf->laenge));
    }

    if (s.rows < 1 || s.rows > 8192 || s.cols < 1 || s.cols > 8192 || s.samples != 1 ||
        (s.bits != 8 && s.bits != 16))
        return std::nullopt;

    if (gekapselt) {
        if (s.frames != 1) throw DicomFehler::komprimiert("komprimierte Datei mit mehreren Schichten");
        std::optional<BildBytes> bild;
        if (ts == kRLE) {
            bild = dekodiereRLE(strom, s.cols, s.rows, static_cast<int>(s.bits / 8));
        } else {
            if (s.bits != 16) throw DicomFehler::komprimiert("JPEG Lossless mit 8 Bit");
            bild = dekodiereJPEGLossless(strom, s.cols, s.rows);
        }
        if (!bild)
            throw DicomFehler::format("Eine komprimierte Schicht ließ sich nicht entpacken (" + std::string(name) +
                                      "). Die Datei ist beschädigt oder unvollständig.");
        auto halter = std::make_shared<const BildBytes>(std::move(*bild));
        s.pixel = std::span<const uint8_t>(*halter);
        s.speicher = std::move(halter);
    }

    // rows, cols <= 8192 and bits <= 16 keep the product of one frame small;
    // the frame count comes from the file and is checked by division.
    const uint64_t proFrame = static_cast<uint64_t>(s.rows) * static_cast<uint64_t>(s.cols) *
                              static_cast<uint64_t>(s.bits / 8);
    if (static_cast<uint64_t>(s.frames) > s.pixel.size() / proFrame) return std::nullopt;

    if (s.slope == 0.0) s.slope = 1.0;
    return s;
}

std::optional<Schicht> liesDicom(const std::filesystem::path& pfad) {
    auto abbildung = Abbildung::oeffne(pfad);
    if (!abbildung) return std::nullopt;
    auto s = liesDicom(abbildung->bytes(), pfad.filename().string());
    // Cut short while it was read: the missing part read as zeros.
    if (!abbildung->vollstaendig()) throw DicomFehler::unvollstaendig(pfad.filename().string());
    if (s && !s->speicher) s->speicher = std::move(abbildung);
    return s;
}

}  // namespace kavoskop
