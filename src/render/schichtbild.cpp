#include "render/schichtbild.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QPainterPath>
#include <QPen>
#include <QRectF>

namespace kavoskop {

namespace {

// Table index of a stored value: value + 32768 without a signed overflow.
inline std::uint16_t index(std::int16_t wert) {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(wert) ^ 0x8000u);
}

// One contiguous run of voxels through the table.
inline void zeile(const std::int16_t* quelle, std::uint8_t* ziel, int64_t n, const Grautabelle& lut) {
    for (int64_t i = 0; i < n; ++i) ziel[i] = lut[index(quelle[i])];
}

QRectF qrect(const Rechteck& r) { return QRectF(r.x, r.y, r.breite, r.hoehe); }

}  // namespace

Grautabelle tabelle(double lo, double hi) {
    Grautabelle lut{};
    const double faktor = 255.0 / std::max(1.0, hi - lo);
    for (int w = -32768; w <= 32767; ++w) {
        const double g = std::clamp(faktor * (w - lo), 0.0, 255.0);
        // NaN (a window of NaN) would make the conversion undefined; show black.
        lut[static_cast<std::size_t>(w + 32768)] = std::isnan(g) ? 0 : static_cast<std::uint8_t>(g);
    }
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
            for (int64_t c = 0; c < ny; ++c) ziel[c] = lut[index(q[nx * c])];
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
        maler.drawImage(qrect(R), *bild, QRectF(bild->rect()));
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
