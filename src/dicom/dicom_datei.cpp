#include "dicom_datei.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/abbildung.hpp"
#include "base/byte_leser.hpp"
#include "dekodierung.hpp"
#include "dicom_fehler.hpp"
#include "leser.hpp"
#include "umschreiben.hpp"

namespace kavoskop {

namespace {

constexpr const char* kImplizit = "1.2.840.10008.1.2";
constexpr const char* kExplizit = "1.2.840.10008.1.2.1";
constexpr const char* kRLE = "1.2.840.10008.1.2.5";
constexpr const char* kJPEGLossless70 = "1.2.840.10008.1.2.4.70";
constexpr const char* kJPEGLossless57 = "1.2.840.10008.1.2.4.57";
constexpr const char* kJPEG2000Verlustfrei = "1.2.840.10008.1.2.4.90";
constexpr const char* kJPEG2000 = "1.2.840.10008.1.2.4.91";
constexpr const char* kJPEGLSVerlustfrei = "1.2.840.10008.1.2.4.80";
constexpr const char* kJPEGLSNahezu = "1.2.840.10008.1.2.4.81";
constexpr const char* kDeflate = "1.2.840.10008.1.2.1.99";
constexpr const char* kBigEndian = "1.2.840.10008.1.2.2";

// A deflated data set inflates to at most this much (a bound for streams
// that inflate without end; a real volume is far smaller).
constexpr std::size_t kDeflateHoechstens = std::size_t{1} << 32;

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
    for (const char* gelesen : {kImplizit, kExplizit, kRLE, kJPEGLossless70, kJPEGLossless57, kJPEG2000Verlustfrei,
                                kJPEG2000, kJPEGLSVerlustfrei, kJPEGLSNahezu, kDeflate, kBigEndian})
        if (ts == gelesen) return;
    if (ts.empty()) return;
    if (ts == "1.2.840.10008.1.2.4.50" || ts == "1.2.840.10008.1.2.4.51")
        throw DicomFehler::komprimiert("JPEG, verlustbehaftet");
    if (ts == "1.2.840.10008.1.2.4.92" || ts == "1.2.840.10008.1.2.4.93")
        throw DicomFehler::komprimiert("JPEG 2000 mit mehreren Komponenten");
    // MPEG-2, MPEG-4 and HEVC: 1.2.840.10008.1.2.4.100 to .108, some with ".1".
    const std::string_view mpeg = "1.2.840.10008.1.2.4.10";
    if (ts.starts_with(mpeg)) {
        const std::string_view rest = std::string_view(ts).substr(mpeg.size());
        if (!rest.empty() && (rest.size() == 1 || rest.substr(1) == ".1") && rest[0] >= '0' && rest[0] <= '8')
            throw DicomFehler::komprimiert("MPEG-Video");
    }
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
        case 0x00282110: s.verlustbehaftet = l.text(pos, laenge) == "01"; break;
        default: break;
    }
}

// The items of encapsulated pixel data (PS3.5 A.4) as `pixel` (a view from
// the first fragment to the end of the last, without an owner: the caller's
// bytes) and the fragments' places in it; the offset table's content goes to
// `tabelle`. No record when there is no fragment byte.
struct Gekapselt {
    std::span<const uint8_t> tabelle;
    std::vector<std::size_t> itemAnfang;  // each fragment's item tag, relative to the first one's
};

std::optional<Gekapselt> liesFragmente(Leser& l, std::string_view name, Schicht& s) {
    auto k = l.kopf();
    if (!k || k->gruppe != 0xFFFE) throw DicomFehler::unvollstaendig(std::string(name));
    if (k->element == 0xE0DD) return std::nullopt;
    if (k->element != 0xE000 || k->laenge < 0 || static_cast<uint64_t>(k->laenge) > l.rest())
        throw DicomFehler::unvollstaendig(std::string(name));
    Gekapselt g;
    g.tabelle = l.daten.subspan(l.pos, static_cast<std::size_t>(k->laenge));
    l.pos += g.tabelle.size();
    const std::size_t erstes = l.pos;
    std::size_t bytes = 0;
    for (;;) {
        const std::size_t item = l.pos;
        k = l.kopf();
        if (!k || k->gruppe != 0xFFFE) throw DicomFehler::unvollstaendig(std::string(name));
        if (k->element == 0xE0DD) break;
        if (k->element != 0xE000 || k->laenge < 0 || static_cast<uint64_t>(k->laenge) > l.rest())
            throw DicomFehler::unvollstaendig(std::string(name));
        const auto laenge = static_cast<std::size_t>(k->laenge);
        g.itemAnfang.push_back(item - erstes);
        s.fragmente.push_back({l.pos - erstes, laenge});
        bytes += laenge;
        l.pos += laenge;
    }
    if (bytes == 0) return std::nullopt;
    s.pixel = GehalteneBytes(l.daten.subspan(erstes, s.fragmente.back().anfang + s.fragmente.back().laenge), nullptr);
    return g;
}

// Whether a fragment starts a codestream: JPEG 2000 (SOC then SIZ, or a JP2
// signature box) or JPEG (SOI then a marker).
bool istStromAnfang(std::span<const uint8_t> f, Schicht::Verfahren v) {
    if (v == Schicht::Verfahren::jpeg2000)
        return f.size() >= 4 && ((f[0] == 0xFF && f[1] == 0x4F && f[2] == 0xFF && f[3] == 0x51) ||
                                 (f[0] == 0 && f[1] == 0 && f[2] == 0 && f[3] == 12));
    return f.size() >= 3 && f[0] == 0xFF && f[1] == 0xD8 && f[2] == 0xFF;
}

// Assigns the fragments to the record's frames: all to one frame; by the
// offset table when it names one fragment start per frame, beginning with
// the first; one fragment per frame when the counts agree; for the JPEG
// family a new frame at each fragment that starts a codestream. False when
// none of these gives `frames` frames.
bool ordneFrames(Schicht& s, const Gekapselt& g) {
    const std::size_t n = s.fragmente.size();
    auto& anfang = s.frameAnfang;
    anfang.clear();
    const auto frames = static_cast<uint64_t>(s.frames);
    if (frames == 1) {
        anfang = {0, n};
        return true;
    }
    if (g.tabelle.size() == 4 * frames) {
        const ByteLeser tabelle(g.tabelle);
        std::size_t f = 0;
        for (uint64_t k = 0; k < frames && f < n; ++k) {
            const uint32_t ziel = tabelle.u32(4 * k);
            while (f < n && g.itemAnfang[f] < ziel) ++f;
            if (f == n || g.itemAnfang[f] != ziel || (k == 0 && f != 0)) break;
            anfang.push_back(f++);
        }
        if (anfang.size() == frames) {
            anfang.push_back(n);
            return true;
        }
        anfang.clear();
    }
    if (n == frames) {
        for (std::size_t f = 0; f <= n; ++f) anfang.push_back(f);
        return true;
    }
    if (s.verfahren != Schicht::Verfahren::rle) {
        s.pixel.lies([&](std::span<const uint8_t> alles) {
            for (std::size_t f = 0; f < n; ++f)
                if (istStromAnfang(alles.subspan(s.fragmente[f].anfang, s.fragmente[f].laenge), s.verfahren))
                    anfang.push_back(f);
        });
        if (anfang.size() == frames && anfang[0] == 0) {
            anfang.push_back(n);
            return true;
        }
    }
    anfang.clear();
    return false;
}

std::string entpackenMeldung(const std::string& datei) {
    return "Eine komprimierte Schicht ließ sich nicht entpacken (" + datei +
           "). Die Datei ist beschädigt oder unvollständig.";
}

// Frame k's stream handed to `f`: a view into `alles` for a frame of one
// fragment, else the fragments joined.
template <class F>
auto mitStrom(const Schicht& s, std::span<const uint8_t> alles, std::size_t k, F&& f) {
    const std::size_t a = s.frameAnfang[k], e = s.frameAnfang[k + 1];
    if (e - a == 1) return f(alles.subspan(s.fragmente[a].anfang, s.fragmente[a].laenge));
    std::vector<uint8_t> zusammen;
    for (std::size_t i = a; i < e; ++i) {
        const auto teil = alles.subspan(s.fragmente[i].anfang, s.fragmente[i].laenge);
        zusammen.insert(zusammen.end(), teil.begin(), teil.end());
    }
    return f(std::span<const uint8_t>(zusammen));
}

bool geometrieBrauchbar(const Schicht& s) {
    return s.rows >= 1 && s.rows <= 8192 && s.cols >= 1 && s.cols <= 8192 && s.samples == 1 &&
           (s.bits == 8 || s.bits == 16);
}

std::optional<Schicht> liesDatensatz(Leser& l, const std::string& ts, std::string_view name);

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
    if (ts != kDeflate && ts != kBigEndian) return liesDatensatz(l, ts, name);

    // The data set rewritten as Explicit VR Little Endian; the record's
    // pixels point into the rewritten bytes, which they keep alive.
    std::shared_ptr<std::vector<uint8_t>> eigen;
    const auto datensatz = l.daten.subspan(l.pos);
    if (ts == kBigEndian) {
        eigen = std::make_shared<std::vector<uint8_t>>(kleinEndian(datensatz));
    } else {
        auto entpackt = entpackeDeflate(datensatz, kDeflateHoechstens);
        if (!entpackt) throw DicomFehler::format(entpackenMeldung(std::string(name)));
        eigen = std::make_shared<std::vector<uint8_t>>(std::move(*entpackt));
    }
    Leser neu{*eigen, 0, true};
    auto s = liesDatensatz(neu, kExplizit, name);
    if (s && !s->pixel.empty()) s->pixel = s->pixel.gehaltenVon(eigen);
    return s;
}

// The data set from `l.pos` on, in the transfer syntax `ts` (a little-endian one).
std::optional<Schicht> liesDatensatz(Leser& l, const std::string& ts, std::string_view name) {
    const std::span<const uint8_t> daten = l.daten;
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
        s.fragmente.clear();
        s.frameAnfang.clear();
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

    std::optional<Gekapselt> fragmente;
    if (pixelKopf->laenge < 0) {
        if (!gekapselt) throw DicomFehler::komprimiert("gekapselte Pixeldaten ohne bekanntes Verfahren");
        fragmente = liesFragmente(l, name, s);
        if (!fragmente) return std::nullopt;
    } else {
        if (gekapselt) return std::nullopt;
        if (static_cast<uint64_t>(pixelKopf->laenge) > l.rest()) return abgebrochen();
        s.pixel = GehalteneBytes(daten.subspan(l.pos, static_cast<std::size_t>(pixelKopf->laenge)), nullptr);
    }

    const bool j2k = ts == kJPEG2000Verlustfrei || ts == kJPEG2000;
    if (j2k && s.samples > 1) throw DicomFehler::komprimiert("JPEG 2000 mit mehreren Komponenten");
    if (!geometrieBrauchbar(s)) return std::nullopt;

    if (gekapselt) {
        if (ts == kRLE) {
            s.verfahren = Schicht::Verfahren::rle;
        } else if (j2k) {
            s.verfahren = Schicht::Verfahren::jpeg2000;
        } else if (ts == kJPEGLSVerlustfrei || ts == kJPEGLSNahezu) {
            s.verfahren = Schicht::Verfahren::jpegLS;
        } else {
            if (s.bits != 16) throw DicomFehler::komprimiert("JPEG Lossless mit 8 Bit");
            s.verfahren = Schicht::Verfahren::jpegLossless;
        }
        if (!ordneFrames(s, *fragmente)) throw DicomFehler::format(entpackenMeldung(s.datei));
        // Only the two lossy-capable codecs can make the notice true; the
        // first frame's header stands for the file.
        if (s.verfahren == Schicht::Verfahren::jpeg2000 || s.verfahren == Schicht::Verfahren::jpegLS) {
            const bool verlust = s.pixel.lies([&s](std::span<const uint8_t> alles) {
                return mitStrom(s, alles, 0, [&s](std::span<const uint8_t> strom) {
                    return s.verfahren == Schicht::Verfahren::jpeg2000 ? jpeg2000Verlustbehaftet(strom)
                                                                       : jpegLSVerlustbehaftet(strom);
                });
            });
            s.verlustbehaftet = s.verlustbehaftet || verlust;
        } else {
            s.verlustbehaftet = false;
        }
    } else {
        s.verlustbehaftet = false;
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

BildBytes dekodiereFrame(const Schicht& s, int64_t frame) {
    if (s.verfahren == Schicht::Verfahren::keins || frame < 0 ||
        static_cast<std::size_t>(frame) + 1 >= s.frameAnfang.size())
        throw std::invalid_argument("dekodiereFrame: kein komprimierter Frame");
    const int bytes = static_cast<int>(s.bits / 8);
    std::optional<BildBytes> bild;
    try {
        bild = s.pixel.lies([&](std::span<const uint8_t> alles) {
            return mitStrom(s, alles, static_cast<std::size_t>(frame), [&](std::span<const uint8_t> strom) {
                switch (s.verfahren) {
                    case Schicht::Verfahren::rle: return dekodiereRLE(strom, s.cols, s.rows, bytes);
                    case Schicht::Verfahren::jpegLossless: return dekodiereJPEGLossless(strom, s.cols, s.rows);
                    case Schicht::Verfahren::jpeg2000: return dekodiereJPEG2000(strom, s.cols, s.rows, bytes);
                    case Schicht::Verfahren::jpegLS: return dekodiereJPEGLS(strom, s.cols, s.rows, bytes);
                    case Schicht::Verfahren::keins: break;
                }
                return std::optional<BildBytes>();
            });
        });
    } catch (const DateiGekuerzt&) {
        throw DicomFehler::unvollstaendig(s.datei);
    }
    if (!bild) throw DicomFehler::format(entpackenMeldung(s.datei));
    return std::move(*bild);
}

void dekodiere(Schicht& s) {
    if (s.verfahren == Schicht::Verfahren::keins) return;
    std::shared_ptr<const BildBytes> halter;
    if (s.frames == 1) {
        halter = std::make_shared<const BildBytes>(dekodiereFrame(s, 0));
    } else {
        // Grown frame by frame: the memory follows what really decodes.
        auto alle = std::make_shared<BildBytes>();
        for (int64_t k = 0; k < s.frames; ++k) {
            const BildBytes frame = dekodiereFrame(s, k);
            alle->insert(alle->end(), frame.begin(), frame.end());
        }
        halter = std::move(alle);
    }
    s.pixel = GehalteneBytes(std::span<const uint8_t>(*halter), halter);
    s.verfahren = Schicht::Verfahren::keins;
    s.fragmente.clear();
    s.frameAnfang.clear();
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
