#include "netz_lesen.hpp"

#include <algorithm>
#include <fstream>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/abbildung.hpp"
#include "base/byte_leser.hpp"
#include "scan/netz_bloecke.hpp"

namespace kavoskop {

namespace {

constexpr uint64_t kGroesstDatei = 800'000'000;     // bytes; one more is too large
constexpr uint64_t kGroesstSTLText = 600'000'000;   // bytes
constexpr uint64_t kGroesstDreiecke = 12'000'000;
constexpr uint64_t kGroesstPunkte = 36'000'000;     // text STL points, PLY vertices
constexpr uint64_t kGroesstIndizes = 36'000'000;
constexpr uint64_t kGroesstListe = 1024;
constexpr uint64_t kGroesstEcken = 64;

// ---------------------------------------------------------------- numbers

// The value of a decimal number that does not fit a float: ±infinity for a
// large exponent, 0 for a small one. The coordinate check rejects the former.
float ausserhalb(std::string_view wort) {
    const bool negativ = !wort.empty() && wort.front() == '-';
    const auto e = wort.find_first_of("eE");
    bool grosserExponent = true;
    if (e != std::string_view::npos && e + 1 < wort.size()) grosserExponent = wort[e + 1] != '-';
    if (!grosserExponent) return negativ ? -0.0f : 0.0f;
    return negativ ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
}

// A whole word as a 32-bit float (decimal, also "inf" and "nan"; a leading
// "+" is allowed). Independent of the C locale.
std::optional<float> alsFloat(std::string_view wort) {
    if (wort.size() > 1 && wort.front() == '+' && wort[1] != '-' && wort[1] != '+') wort.remove_prefix(1);
    const char* anfang = wort.data();
    const char* ende = anfang + wort.size();
    float f = 0.0f;
    auto [p, fehler] = std::from_chars(anfang, ende, f, std::chars_format::general);
    if (p != ende) return std::nullopt;
    if (fehler == std::errc()) return f;
    if (fehler != std::errc::result_out_of_range) return std::nullopt;
    // Out of float range: take the double and round it, or the limit.
    double d = 0.0;
    auto [q, fehlerD] = std::from_chars(anfang, ende, d, std::chars_format::general);
    if (q != ende) return std::nullopt;
    if (fehlerD != std::errc()) return ausserhalb(wort);
    if (std::fabs(d) > std::numeric_limits<float>::max()) return ausserhalb(wort);
    return static_cast<float>(d);
}

// A whole word as a signed integer (a leading "+" is allowed).
std::optional<int64_t> alsGanzzahl(std::string_view wort) {
    if (wort.size() > 1 && wort.front() == '+' && wort[1] != '-' && wort[1] != '+') wort.remove_prefix(1);
    int64_t n = 0;
    auto [p, fehler] = std::from_chars(wort.data(), wort.data() + wort.size(), n);
    if (fehler != std::errc() || p != wort.data() + wort.size()) return std::nullopt;
    return n;
}

// 8-byte floats are rounded to 32 bits; beyond the float range they become
// infinite (the coordinate check rejects them) instead of undefined.
float zuFloat(double d) {
    if (std::fabs(d) > std::numeric_limits<float>::max())
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// ---------------------------------------------------------------- text

std::string_view alsText(std::span<const uint8_t> daten) {
    return {reinterpret_cast<const char*>(daten.data()), daten.size()};
}

// Walks the lines of a text (ended by LF, CR or CR LF; empty lines dropped).
class Zeilen {
public:
    explicit Zeilen(std::string_view text) : text_(text) {}
    bool naechste(std::string_view& zeile) {
        while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
        if (pos_ >= text_.size()) return false;
        std::size_t ende = pos_;
        while (ende < text_.size() && text_[ende] != '\n' && text_[ende] != '\r') ++ende;
        zeile = text_.substr(pos_, ende - pos_);
        pos_ = ende;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Splits at spaces (runs of spaces count as one; tabs are no separator).
void woerter(std::string_view zeile, std::vector<std::string_view>& aus) {
    aus.clear();
    std::size_t i = 0;
    while (i < zeile.size()) {
        while (i < zeile.size() && zeile[i] == ' ') ++i;
        if (i >= zeile.size()) break;
        std::size_t j = i;
        while (j < zeile.size() && zeile[j] != ' ') ++j;
        aus.push_back(zeile.substr(i, j - i));
        i = j;
    }
}

NetzListe<uint32_t> fortlaufend(std::size_t anzahl) {
    NetzListe<uint32_t> index;
    index.reserve(anzahl);
    for (std::size_t i = 0; i < anzahl; ++i) index.push_back(static_cast<uint32_t>(i));
    return index;
}

// ---------------------------------------------------------------- PLY

int groesse(std::string_view typ) {
    if (typ == "char" || typ == "uchar" || typ == "int8" || typ == "uint8") return 1;
    if (typ == "short" || typ == "ushort" || typ == "int16" || typ == "uint16") return 2;
    if (typ == "int" || typ == "uint" || typ == "float" || typ == "int32" || typ == "uint32" || typ == "float32")
        return 4;
    if (typ == "double" || typ == "float64") return 8;
    return 0;
}

struct PlyEigenschaft {
    std::string typ;    // scalar type; value type of a list
    std::string name;   // vertex properties only
    bool liste = false;
    std::string zaehlTyp;
    bool ecken = false;  // the face's corner list
};

struct PlyKopf {
    bool binaer = false;
    int64_t vertices = 0;
    int64_t faces = 0;
    std::vector<PlyEigenschaft> vertexEigenschaften;
    std::vector<PlyEigenschaft> faceEigenschaften;
    std::size_t koerper = 0;  // offset of the first body byte
};

std::optional<PlyKopf> lesePlyKopf(std::span<const uint8_t> daten) {
    const std::string_view alles = alsText(daten);
    const std::size_t marke = alles.find("end_header");
    if (marke == std::string_view::npos) return std::nullopt;

    PlyKopf kopf;
    // The body follows the line end of "end_header": any carriage returns and
    // at most one line feed. Skipping stops after the line feed, so a binary
    // body whose first byte happens to be 13 keeps it.
    std::size_t pos = marke + 10;
    while (pos < alles.size() && alles[pos] == '\r') ++pos;
    if (pos < alles.size() && alles[pos] == '\n') ++pos;
    kopf.koerper = pos;

    std::string aktuell;
    Zeilen zeilen(alles.substr(0, marke));
    std::string_view zeile;
    std::vector<std::string_view> w;
    while (zeilen.naechste(zeile)) {
        woerter(zeile, w);
        if (w.empty()) continue;
        if (w[0] == "format") {
            if (w.size() < 2) continue;
            if (w[1] == "binary_little_endian") kopf.binaer = true;
            else if (w[1] == "ascii") kopf.binaer = false;
            else return std::nullopt;
        } else if (w[0] == "element") {
            if (w.size() < 3) continue;
            aktuell = std::string(w[1]);
            if (aktuell == "vertex") kopf.vertices = alsGanzzahl(w[2]).value_or(0);
            else if (aktuell == "face") kopf.faces = alsGanzzahl(w[2]).value_or(0);
        } else if (w[0] == "property") {
            if (aktuell == "vertex") {
                if (w.size() >= 3) {
                    PlyEigenschaft e;
                    e.typ = std::string(w[1]);
                    e.name = std::string(w[2]);
                    kopf.vertexEigenschaften.push_back(std::move(e));
                }
            } else if (aktuell == "face") {
                PlyEigenschaft e;
                if (w.size() >= 5 && w[1] == "list") {
                    e.liste = true;
                    e.zaehlTyp = std::string(w[2]);
                    e.typ = std::string(w[3]);
                    e.ecken = w[4] == "vertex_indices" || w[4] == "vertex_index";
                } else if (w.size() >= 3) {
                    e.typ = std::string(w[1]);
                } else {
                    return std::nullopt;
                }
                kopf.faceEigenschaften.push_back(std::move(e));
            }
        }
    }

    if (kopf.vertices < 1 || static_cast<uint64_t>(kopf.vertices) > kGroesstPunkte) return std::nullopt;
    if (kopf.faces < 1 || static_cast<uint64_t>(kopf.faces) > kGroesstDreiecke) return std::nullopt;
    const auto ecken = std::count_if(kopf.faceEigenschaften.begin(), kopf.faceEigenschaften.end(),
                                     [](const PlyEigenschaft& e) { return e.ecken; });
    if (ecken != 1) return std::nullopt;
    return kopf;
}

// Position of the first vertex property called `name`, or -1.
int position(const PlyKopf& kopf, std::string_view name) {
    for (std::size_t i = 0; i < kopf.vertexEigenschaften.size(); ++i)
        if (kopf.vertexEigenschaften[i].name == name) return static_cast<int>(i);
    return -1;
}

// Appends the fan (c0, c1, c2), (c0, c2, c3), … of one polygon; false when the
// index list would outgrow its limit.
bool faecher(const uint32_t* ecke, std::size_t anzahl, NetzListe<uint32_t>& index) {
    if (index.size() + 3 * (anzahl - 2) > kGroesstIndizes) return false;
    for (std::size_t j = 1; j + 1 < anzahl; ++j) {
        index.push_back(ecke[0]);
        index.push_back(ecke[j]);
        index.push_back(ecke[j + 1]);
    }
    return true;
}

std::optional<Netz> lesePlyBinaer(std::span<const uint8_t> daten, const PlyKopf& kopf, int px, int py, int pz) {
    const ByteLeser leser(daten);
    const auto nv = static_cast<uint64_t>(kopf.vertices);
    const auto nf = static_cast<uint64_t>(kopf.faces);

    // Vertex record layout.
    uint64_t satz = 0;
    std::vector<uint64_t> offset;
    for (const PlyEigenschaft& e : kopf.vertexEigenschaften) {
        const int g = groesse(e.typ);
        if (g == 0) return std::nullopt;
        offset.push_back(satz);
        satz += static_cast<uint64_t>(g);
    }
    int breite[3];
    const int pos[3] = {px, py, pz};
    for (int a = 0; a < 3; ++a) {
        const std::string& typ = kopf.vertexEigenschaften[static_cast<std::size_t>(pos[a])].typ;
        if (typ == "float" || typ == "float32") breite[a] = 4;
        else if (typ == "double" || typ == "float64") breite[a] = 8;
        else return std::nullopt;
    }
    for (const PlyEigenschaft& e : kopf.faceEigenschaften) {
        const int g = groesse(e.typ);
        if (g == 0) return std::nullopt;
        if (e.liste) {
            const int z = groesse(e.zaehlTyp);
            if (z != 1 && z != 2 && z != 4) return std::nullopt;
            if (e.ecken && g != 1 && g != 2 && g != 4) return std::nullopt;
        }
    }

    const uint64_t koerper = kopf.koerper;
    const uint64_t rest = daten.size() - koerper;
    if (satz == 0 || nv > rest / satz) return std::nullopt;
    const uint8_t* block = leser.bereich(koerper, nv * satz);

    NetzListe<glm::vec3> punkte(nv);
    for (uint64_t i = 0; i < nv; ++i) {
        const uint8_t* s = block + i * satz;
        for (int a = 0; a < 3; ++a) {
            const uint8_t* q = s + offset[static_cast<std::size_t>(pos[a])];
            punkte[i][a] = breite[a] == 4 ? f32Bei(q) : zuFloat(f64Bei(q));
        }
    }

    NetzListe<uint32_t> index;
    index.reserve(std::min<uint64_t>(nf, 4'000'000) * 3);
    uint32_t ecke[kGroesstEcken];
    uint64_t p = koerper + nv * satz;
    for (uint64_t f = 0; f < nf; ++f) {
        for (const PlyEigenschaft& e : kopf.faceEigenschaften) {
            const auto g = static_cast<unsigned>(groesse(e.typ));
            if (!e.liste) {
                leser.bereich(p, g);
                p += g;
                continue;
            }
            const auto z = static_cast<unsigned>(groesse(e.zaehlTyp));
            const uint64_t anzahl = leser.ganzzahl(p, z);
            p += z;
            if (z > 1 && anzahl > kGroesstListe) return std::nullopt;
            if (!e.ecken) {
                leser.bereich(p, anzahl * g);
                p += anzahl * g;
                continue;
            }
            if (anzahl < 3 || anzahl > kGroesstEcken) return std::nullopt;
            const uint8_t* q = leser.bereich(p, anzahl * g);
            for (uint64_t k = 0; k < anzahl; ++k) {
                uint64_t c = 0;
                for (unsigned b = g; b-- > 0;) c = (c << 8) | q[k * g + b];
                if (c >= nv) return std::nullopt;
                ecke[k] = static_cast<uint32_t>(c);
            }
            p += anzahl * g;
            if (!faecher(ecke, anzahl, index)) return std::nullopt;
        }
    }
    return Netz(std::move(punkte), std::move(index));
}

std::optional<Netz> lesePlyText(std::span<const uint8_t> daten, const PlyKopf& kopf, int px, int py, int pz) {
    const auto nv = static_cast<uint64_t>(kopf.vertices);
    const auto nf = static_cast<uint64_t>(kopf.faces);
    const std::size_t groesste = static_cast<std::size_t>(std::max({px, py, pz}));

    Zeilen zeilen(alsText(daten).substr(kopf.koerper));
    std::string_view zeile;
    std::vector<std::string_view> w;

    NetzListe<glm::vec3> punkte(nv);
    for (uint64_t i = 0; i < nv; ++i) {
        if (!zeilen.naechste(zeile)) return std::nullopt;
        woerter(zeile, w);
        if (w.size() <= groesste) return std::nullopt;
        const auto x = alsFloat(w[static_cast<std::size_t>(px)]);
        const auto y = alsFloat(w[static_cast<std::size_t>(py)]);
        const auto z = alsFloat(w[static_cast<std::size_t>(pz)]);
        if (!x || !y || !z) return std::nullopt;
        punkte[i] = glm::vec3(*x, *y, *z);
    }

    NetzListe<uint32_t> index;
    index.reserve(std::min<uint64_t>(nf, 4'000'000) * 3);
    uint32_t ecke[kGroesstEcken];
    for (uint64_t f = 0; f < nf; ++f) {
        if (!zeilen.naechste(zeile)) return std::nullopt;
        woerter(zeile, w);
        std::size_t cursor = 0;
        for (const PlyEigenschaft& e : kopf.faceEigenschaften) {
            if (!e.liste) {
                ++cursor;
                continue;
            }
            if (cursor >= w.size()) return std::nullopt;
            const auto anzahl = alsGanzzahl(w[cursor]);
            if (!anzahl || *anzahl < 0 || static_cast<uint64_t>(*anzahl) > kGroesstListe) return std::nullopt;
            const auto n = static_cast<std::size_t>(*anzahl);
            if (w.size() < cursor + 1 + n) return std::nullopt;
            if (e.ecken) {
                if (n < 3 || n > kGroesstEcken) return std::nullopt;
                for (std::size_t k = 0; k < n; ++k) {
                    const auto c = alsGanzzahl(w[cursor + 1 + k]);
                    if (!c || *c < 0 || static_cast<uint64_t>(*c) >= nv) return std::nullopt;
                    ecke[k] = static_cast<uint32_t>(*c);
                }
                if (!faecher(ecke, n, index)) return std::nullopt;
            }
            cursor += 1 + n;
        }
    }
    return Netz(std::move(punkte), std::move(index));
}

// ---------------------------------------------------------------- binary STL

constexpr std::size_t kStapel = 64;

// Up to kStapel binary STL records from `satz` on: their corners into
// `punkte`, each triangle's unit normal (or (0, 0, 1) without area) into the
// three `normalen` of its corners, the corners' bounds into `r`. The normals
// are computed over the whole batch laid out component by component, so the
// compiler can work on several triangles at once.
void leseSTLStapel(const uint8_t* satz, std::size_t anzahl, glm::vec3* punkte, glm::vec3* normalen, Quader& r) {
    float ecke[9][kStapel];  // x, y, z of the first, second and third corner
    for (std::size_t i = 0; i < anzahl; ++i) {
        // 12 bytes of stored normal first; the attribute field is ignored.
        const uint8_t* s = satz + 50 * i + 12;
        for (int c = 0; c < 9; ++c) ecke[c][i] = f32Bei(s + 4 * c);
    }
    for (std::size_t i = anzahl; i < kStapel; ++i)
        for (int c = 0; c < 9; ++c) ecke[c][i] = 0.0f;

    float normale[3][kStapel];
    for (std::size_t i = 0; i < kStapel; ++i) {
        const float ux = ecke[3][i] - ecke[0][i], uy = ecke[4][i] - ecke[1][i], uz = ecke[5][i] - ecke[2][i];
        const float vx = ecke[6][i] - ecke[0][i], vy = ecke[7][i] - ecke[1][i], vz = ecke[8][i] - ecke[2][i];
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float laenge = std::sqrt(nx * nx + ny * ny + nz * nz);
        // Divided unconditionally, then selected: a division inside the
        // condition would keep the loop from being vectorised.
        const bool flaeche = laenge > 0.0f;
        const float teiler = flaeche ? laenge : 1.0f;
        const float ex = nx / teiler, ey = ny / teiler, ez = nz / teiler;
        normale[0][i] = flaeche ? ex : 0.0f;
        normale[1][i] = flaeche ? ey : 0.0f;
        normale[2][i] = flaeche ? ez : 1.0f;
    }

    for (std::size_t i = 0; i < anzahl; ++i) {
        const glm::vec3 n(normale[0][i], normale[1][i], normale[2][i]);
        for (std::size_t e = 0; e < 3; ++e) {
            const glm::vec3 p(ecke[3 * e][i], ecke[3 * e + 1][i], ecke[3 * e + 2][i]);
            r.nimm(p);
            punkte[3 * i + e] = p;
            normalen[3 * i + e] = n;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- readers

std::optional<Netz> leseSTLBinaer(std::span<const uint8_t> daten) {
    try {
        const ByteLeser leser(daten);
        const uint64_t n = leser.u32(80);
        if (n == 0 || n > kGroesstDreiecke) return std::nullopt;
        const uint64_t noetig = 84 + 50 * n;
        if (daten.size() < noetig || daten.size() >= noetig + 1024) return std::nullopt;

        const uint8_t* block = leser.bereich(84, 50 * n);
        // One pass over the records, spread over the cores: positions, the
        // running vertex numbers, the triangle's normal for its three corners
        // and the bounds.
        NetzListe<glm::vec3> punkte(3 * n), normalen(3 * n);
        NetzListe<uint32_t> index(3 * n);
        const Quader quader = inBloecken(n, [&](std::size_t anfang, std::size_t ende) {
            Quader r;
            for (std::size_t k = anfang; k < ende; k += kStapel) {
                const std::size_t anzahl = std::min(kStapel, ende - k);
                leseSTLStapel(block + 50 * k, anzahl, &punkte[3 * k], &normalen[3 * k], r);
                for (std::size_t i = 0; i < 3 * anzahl; ++i) index[3 * k + i] = static_cast<uint32_t>(3 * k + i);
            }
            return r;
        });
        return Netz(std::move(punkte), std::move(index), std::move(normalen), quader);
    } catch (const DatenEnde&) {
        return std::nullopt;
    }
}

std::optional<Netz> leseSTLText(std::span<const uint8_t> daten) {
    if (daten.size() >= kGroesstSTLText) return std::nullopt;
    // Only ASCII bytes carry meaning here, so the bytes are scanned directly:
    // UTF-8 and Latin-1 decoding agree on every byte that can form a keyword,
    // a number, a space or a line end.
    //
    // Every "vertex" line must be a point, and every facet must hold exactly
    // three: a line that does not parse would otherwise shift all later
    // corners into the wrong triangles.
    Zeilen zeilen(alsText(daten));
    std::string_view zeile;
    std::vector<std::string_view> w;
    NetzListe<glm::vec3> punkte;
    bool imFacet = false;
    std::size_t imFacetPunkte = 0;
    while (zeilen.naechste(zeile)) {
        std::size_t a = 0, b = zeile.size();
        while (a < b && (zeile[a] == ' ' || zeile[a] == '\t')) ++a;
        while (b > a && (zeile[b - 1] == ' ' || zeile[b - 1] == '\t')) --b;
        const std::string_view getrimmt = zeile.substr(a, b - a);
        if (getrimmt.starts_with("facet")) {
            if (imFacet && imFacetPunkte != 3) return std::nullopt;
            // Corners outside facets come in whole triangles, so none pairs
            // with this facet's corners.
            if (punkte.size() % 3 != 0) return std::nullopt;
            imFacet = true;
            imFacetPunkte = 0;
            continue;
        }
        if (getrimmt.starts_with("endfacet")) {
            if (imFacet && imFacetPunkte != 3) return std::nullopt;
            imFacet = false;
            continue;
        }
        if (!getrimmt.starts_with("vertex")) continue;
        woerter(getrimmt, w);
        if (w.size() < 4) return std::nullopt;
        const auto x = alsFloat(w[1]);
        const auto y = alsFloat(w[2]);
        const auto z = alsFloat(w[3]);
        if (!x || !y || !z) return std::nullopt;
        punkte.emplace_back(*x, *y, *z);
        ++imFacetPunkte;
        if (punkte.size() > kGroesstPunkte) return std::nullopt;
    }
    if (imFacet && imFacetPunkte != 3) return std::nullopt;  // cut short inside a facet
    if (punkte.size() < 3 || punkte.size() % 3 != 0) return std::nullopt;
    const std::size_t n = punkte.size();
    return Netz(std::move(punkte), fortlaufend(n));
}

std::optional<Netz> lesePLY(std::span<const uint8_t> daten) {
    try {
        const auto kopf = lesePlyKopf(daten);
        if (!kopf) return std::nullopt;
        // Every vertex takes at least 6 bytes, every face 4, in either form.
        const uint64_t rest = daten.size() - kopf->koerper;
        if (rest < 4 * static_cast<uint64_t>(kopf->faces) + 6 * static_cast<uint64_t>(kopf->vertices))
            return std::nullopt;
        const int px = position(*kopf, "x"), py = position(*kopf, "y"), pz = position(*kopf, "z");
        if (px < 0 || py < 0 || pz < 0) return std::nullopt;
        return kopf->binaer ? lesePlyBinaer(daten, *kopf, px, py, pz) : lesePlyText(daten, *kopf, px, py, pz);
    } catch (const DatenEnde&) {
        return std::nullopt;
    }
}

Netz leseNetz(std::span<const uint8_t> daten) {
    std::optional<Netz> netz;
    if (alsText(daten).starts_with("ply")) {
        netz = lesePLY(daten);
    } else {
        netz = leseSTLBinaer(daten);
        if (!netz) netz = leseSTLText(daten);
    }
    if (!netz || netz->index.size() < 3) throw NetzFehler(kNetzKeinFormat);
    if (!netz->innerhalb(1'000'000.0f)) throw NetzFehler(kNetzKoordinaten);
    return std::move(*netz);
}

std::shared_ptr<const Netz> ladeNetz(const std::filesystem::path& pfad) {
    std::error_code fehler;
    const auto groesse = std::filesystem::file_size(pfad, fehler);
    if (!fehler && groesse > kGroesstDatei) throw NetzFehler(kNetzZuGross);

    // Whatever size the file has now: it may have grown since it was asked.
    auto pruefeGroesse = [](std::size_t n) {
        if (n > kGroesstDatei) throw NetzFehler(kNetzZuGross);
        if (n <= 84) throw NetzFehler(kNetzNichtLesbar);
    };
    if (const auto abbild = Abbildung::oeffne(pfad)) {
        pruefeGroesse(abbild->groesse());
        try {
            return std::make_shared<const Netz>(abbild->lies([](std::span<const uint8_t> b) { return leseNetz(b); }));
        } catch (const DateiGekuerzt&) {
            throw NetzFehler(kNetzNichtLesbar);  // cut short while it was read
        }
    }
    // Not mappable (or empty): read the bytes instead.
    if (fehler || !std::filesystem::is_regular_file(pfad, fehler)) throw NetzFehler(kNetzNichtLesbar);
    std::ifstream datei(pfad, std::ios::binary);
    std::vector<uint8_t> kopie(static_cast<std::size_t>(groesse));
    if (!datei || !datei.read(reinterpret_cast<char*>(kopie.data()), static_cast<std::streamsize>(kopie.size())))
        throw NetzFehler(kNetzNichtLesbar);
    pruefeGroesse(kopie.size());
    return std::make_shared<const Netz>(leseNetz(kopie));
}

}  // namespace kavoskop
