#include "render/schichtbild.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics warn about their own deliberately undefined
// temporaries (GCC bug 105593).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QTransform>

namespace kavoskop {

namespace {

// Table index of a stored value: value + 32768 without a signed overflow.
inline std::uint16_t tabellenIndex(std::int16_t wert) {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(wert) ^ 0x8000u);
}

// Gray level of one value in window lo..hi (faktor = 255 / max(1, hi - lo)).
// NaN (a window of NaN) would make the conversion undefined; it shows black.
inline std::uint8_t fensterGrau(double faktor, double lo, double wert) {
    const double g = std::clamp(faktor * (wert - lo), 0.0, 255.0);
    return std::isnan(g) ? 0 : static_cast<std::uint8_t>(g);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KAVOSKOP_AVX512 1
// The window arithmetic of `tabelle` on 16 values at a time, in double like
// the table: the same subtraction, product and clamp give the same bytes
// (max/min turn NaN into 0 as the table does), without a table lookup per
// pixel, which is the cost of a plane otherwise.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw"))) void zeileFenster512(const std::int16_t* quelle,
                                                                 std::uint8_t* ziel, int64_t n,
                                                                 double faktor, double lo) {
    const __m512d f = _mm512_set1_pd(faktor), l = _mm512_set1_pd(lo);
    const __m512d null = _mm512_setzero_pd(), weiss = _mm512_set1_pd(255.0);
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i w = _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(quelle + i)));
        const __m512d a = _mm512_cvtepi32_pd(_mm512_castsi512_si256(w));
        const __m512d b = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(w, 1));
        const __m256i ga = _mm512_cvttpd_epi32(
            _mm512_min_pd(_mm512_max_pd(_mm512_mul_pd(f, _mm512_sub_pd(a, l)), null), weiss));
        const __m256i gb = _mm512_cvttpd_epi32(
            _mm512_min_pd(_mm512_max_pd(_mm512_mul_pd(f, _mm512_sub_pd(b, l)), null), weiss));
        const __m512i g = _mm512_inserti64x4(_mm512_castsi256_si512(ga), gb, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ziel + i), _mm512_cvtepi32_epi8(g));
    }
    for (; i < n; ++i) ziel[i] = fensterGrau(faktor, lo, quelle[i]);
}
#pragma GCC diagnostic pop

bool mitAvx512() {
    static const bool ja = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return ja;
}
#endif

// One contiguous run of voxels through the table.
void zeile(const std::int16_t* quelle, std::uint8_t* ziel, int64_t n, const Grautabelle& lut) {
#ifdef KAVOSKOP_AVX512
    if (lut.fenster() && mitAvx512()) {
        const auto [lo, hi] = *lut.fenster();
        zeileFenster512(quelle, ziel, n, 255.0 / std::max(1.0, hi - lo), lo);
        return;
    }
#endif
    for (int64_t i = 0; i < n; ++i) ziel[i] = lut[tabellenIndex(quelle[i])];
}

QRectF qrect(const Rechteck& r) { return QRectF(r.x, r.y, r.breite, r.hoehe); }

// Bilinear weights carry 12 fractional bits: a product of two stays below
// 2^32 with 8-bit values, and the error is far below one gray level.
constexpr int kBits = 12;
constexpr std::uint32_t kEins = 1u << kBits;

// Source pixel pair and weight of the second for every target pixel along one
// axis: target pixel t (centre t + 0.5) samples at
// (t + 0.5 - start) * quelle / laenge - 0.5, clamped to 0 .. quelle - 1.
struct Stuetze {
    int a, b;
    std::uint32_t gewicht;
};
std::vector<Stuetze> stuetzen(int erstes, int anzahl, double start, double laenge, int quelle) {
    std::vector<Stuetze> s(static_cast<std::size_t>(anzahl));
    const double faktor = quelle / laenge;
    for (int t = 0; t < anzahl; ++t) {
        const double q = std::clamp((erstes + t + 0.5 - start) * faktor - 0.5, 0.0, quelle - 1.0);
        const int a = static_cast<int>(q);
        const auto g = static_cast<std::uint32_t>(std::lround((q - a) * kEins));
        s[static_cast<std::size_t>(t)] = {a, std::min(a + 1, quelle - 1), g};
    }
    return s;
}

// Draws `bild` scaled to `R` (device pixels) by hand: exact bilinear between
// pixel centres, rounded to the nearest gray level. Qt's smooth transform
// truncates twice in 8 bits and comes out up to three levels too dark, which
// the GPU planes could not match. Only for painters whose transform is an
// integer translation; false otherwise, and the caller lets Qt scale.
bool zeichneSkaliert(QPainter& maler, const QImage& bild, const Rechteck& R) {
    const QTransform t = maler.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return false;
    if (bild.format() != QImage::Format_Grayscale8 || maler.device() == nullptr) return false;
    const double dx = t.dx(), dy = t.dy();
    // Target pixels whose centres lie inside R. On an image they are cut to
    // its size; on other devices the transform may hold a redirection offset,
    // so only an overly large rectangle is left to Qt, which clips it.
    const double links = R.minX() + dx, oben = R.minY() + dy;
    double i0 = std::ceil(links - 0.5), i1 = std::ceil(links + R.breite - 0.5);
    double j0 = std::ceil(oben - 0.5), j1 = std::ceil(oben + R.hoehe - 0.5);
    if (maler.device()->devType() == QInternal::Image) {
        i0 = std::max(i0, 0.0);
        j0 = std::max(j0, 0.0);
        i1 = std::min<double>(i1, maler.device()->width());
        j1 = std::min<double>(j1, maler.device()->height());
    }
    if (!(i1 > i0 && j1 > j0)) return true;  // nothing of it is visible
    constexpr double grenze = 1 << 30;
    if ((i1 - i0) * (j1 - j0) > double(1 << 26) || std::abs(i0) > grenze || std::abs(j0) > grenze) return false;
    const int breite = static_cast<int>(i1 - i0), hoehe = static_cast<int>(j1 - j0);
    QImage ziel(breite, hoehe, QImage::Format_Grayscale8);
    if (ziel.isNull()) return false;

    const auto spalten = stuetzen(static_cast<int>(i0), breite, links, R.breite, bild.width());
    const auto zeilen = stuetzen(static_cast<int>(j0), hoehe, oben, R.hoehe, bild.height());
    std::vector<std::uint32_t> mitte(static_cast<std::size_t>(bild.width()));
    for (int j = 0; j < hoehe; ++j) {
        const Stuetze& z = zeilen[static_cast<std::size_t>(j)];
        const uchar* ra = bild.constScanLine(z.a);
        const uchar* rb = bild.constScanLine(z.b);
        // Vertical blend of the two source rows first, then along the row.
        for (int c = 0; c < bild.width(); ++c)
            mitte[static_cast<std::size_t>(c)] = ra[c] * (kEins - z.gewicht) + rb[c] * z.gewicht;
        uchar* aus = ziel.scanLine(j);
        for (int i = 0; i < breite; ++i) {
            const Stuetze& s = spalten[static_cast<std::size_t>(i)];
            const std::uint32_t wert = mitte[static_cast<std::size_t>(s.a)] * (kEins - s.gewicht) +
                                       mitte[static_cast<std::size_t>(s.b)] * s.gewicht;
            aus[i] = static_cast<uchar>((wert + (1u << (2 * kBits - 1))) >> (2 * kBits));
        }
    }
    maler.drawImage(QPointF(i0 - dx, j0 - dy), ziel);
    return true;
}

}  // namespace

Grautabelle tabelle(double lo, double hi) {
    Grautabelle lut;
    const double faktor = 255.0 / std::max(1.0, hi - lo);
    for (int w = -32768; w <= 32767; ++w) lut.werte_[static_cast<std::size_t>(w + 32768)] = fensterGrau(faktor, lo, w);
    lut.fenster_ = std::array<double, 2>{lo, hi};
    return lut;
}

std::optional<QImage> schicht(const Volumen& vol, Ebene ebene, Punkt p, const Grautabelle& lut) {
    const Ebenenmasse m = masse(vol, ebene);
    constexpr int64_t grenze = std::numeric_limits<int>::max();
    // An empty axis leaves no slice to clamp to, even when the plane itself has pixels.
    if (vol.v == nullptr || vol.nx <= 0 || vol.ny <= 0 || vol.nz <= 0) return std::nullopt;
    if (m.w > grenze || m.h > grenze) return std::nullopt;
    QImage bild(static_cast<int>(m.w), static_cast<int>(m.h), QImage::Format_Grayscale8);
    if (bild.isNull()) return std::nullopt;

    const int64_t nx = vol.nx, ny = vol.ny, nz = vol.nz;
    const std::int16_t* v = vol.v;
    switch (ebene) {
    case Ebene::axial: {
        // Row r is voxel row y = r of slice z: one straight pass.
        const int64_t z = std::clamp<int64_t>(p.z, 0, nz - 1);
        const std::int16_t* scheibe = v + nx * ny * z;
        for (int64_t r = 0; r < ny; ++r)
            zeile(scheibe + nx * r, bild.scanLine(static_cast<int>(r)), nx, lut);
        break;
    }
    case Ebene::koronal: {
        // Row r is voxel row y of slice nz - 1 - r: contiguous in memory too.
        const int64_t y = std::clamp<int64_t>(p.y, 0, ny - 1);
        for (int64_t r = 0; r < nz; ++r)
            zeile(v + nx * (y + ny * (nz - 1 - r)), bild.scanLine(static_cast<int>(r)), nx, lut);
        break;
    }
    case Ebene::sagittal: {
        // Row r gathers column x of every row of slice nz - 1 - r: one voxel
        // per row, a stride of nx. Each image row is written whole and in
        // order, so only the reads are scattered.
        const int64_t x = std::clamp<int64_t>(p.x, 0, nx - 1);
        for (int64_t r = 0; r < nz; ++r) {
            const std::int16_t* q = v + x + nx * ny * (nz - 1 - r);
            std::uint8_t* ziel = bild.scanLine(static_cast<int>(r));
            for (int64_t c = 0; c < ny; ++c) ziel[c] = lut[tabellenIndex(q[nx * c])];
        }
        break;
    }
    }
    return bild;
}

void zeichneKreuz(QPainter& maler, const Volumen& vol, Ebene ebene, const Rechteck& R,
                  double massstab, Punkt punkt) {
    const Lage l = lage(vol, ebene, punkt);
    const double cx = R.minX() + l.u * R.breite;
    const double cy = R.minY() + l.v * R.hoehe;
    const double g = 3 * massstab;
    QPainterPath pfad;
    pfad.moveTo(R.minX(), cy);
    pfad.lineTo(std::max(R.minX(), cx - g), cy);
    pfad.moveTo(std::min(cx + g, R.maxX()), cy);
    pfad.lineTo(R.maxX(), cy);
    pfad.moveTo(cx, R.minY());
    pfad.lineTo(cx, std::max(R.minY(), cy - g));
    pfad.moveTo(cx, std::min(cy + g, R.maxY()));
    pfad.lineTo(cx, R.maxY());

    maler.save();
    maler.setRenderHint(QPainter::Antialiasing, true);
    // Flat caps: each arm ends exactly 3 mm from the centre and at the edge.
    QPen stift(kreuzFarbe, std::max(massstab / 5, 1.5), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    maler.setPen(stift);
    maler.setBrush(Qt::NoBrush);
    maler.drawPath(pfad);
    maler.restore();
}

void zeichne(QPainter& maler, const Volumen& vol, const Rechteck& flaeche, double abstand,
             Punkt punkt, const Grautabelle& lut, bool kreuz,
             std::span<const std::optional<QImage>> bilder) {
    const Anordnung o = anordnung(vol, flaeche, abstand);
    maler.save();
    maler.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (Ebene e : alleEbenen) {
        const auto i = static_cast<std::size_t>(e);
        std::optional<QImage> gemacht;
        const QImage* bild = nullptr;
        if (i < bilder.size() && bilder[i] && !bilder[i]->isNull()) {
            bild = &*bilder[i];
        } else {
            gemacht = schicht(vol, e, punkt, lut);
            if (gemacht) bild = &*gemacht;
        }
        if (bild == nullptr) continue;
        const Rechteck& R = o.rechte[i];
        if (!zeichneSkaliert(maler, *bild, R)) maler.drawImage(qrect(R), *bild, QRectF(bild->rect()));
        if (kreuz) zeichneKreuz(maler, vol, e, R, o.massstab, punkt);
    }
    maler.restore();
}

std::optional<QImage> dreiEbenen(const Volumen& vol, Punkt punkt, double lo, double hi, bool kreuz,
                                 int64_t breite) {
    const Bildgroesse g = bildgroesse(vol, breite);
    constexpr int64_t grenze = std::numeric_limits<int>::max();
    if (g.w <= 0 || g.h <= 0 || g.w > grenze || g.h > grenze) return std::nullopt;
    QImage bild(static_cast<int>(g.w), static_cast<int>(g.h), QImage::Format_RGB32);
    if (bild.isNull()) return std::nullopt;
    bild.fill(Qt::black);
    const Grautabelle lut = tabelle(lo, hi);
    QPainter maler(&bild);
    zeichne(maler, vol, {0, 0, static_cast<double>(g.w), static_cast<double>(g.h)}, g.abstand,
            punkt, lut, kreuz);
    maler.end();
    return bild;
}

}  // namespace kavoskop
