#pragma once
// Gray images of the three planes through a point, made on the CPU, and the
// three-plane row drawn with QPainter: the PNG export, the CPU film frames
// and the fallback plane view use them.
//
// Scaling (what the GPU planes must match): a plane image of w x h pixels is
// drawn into its rectangle R (doubles, origin top left, target pixels):
//   - a target pixel (i, j) is drawn when its centre (i + 0.5, j + 0.5) lies
//     inside R (left/top edge inclusive, right/bottom exclusive);
//   - it samples the image at the continuous position
//       sx = (i + 0.5 - R.x) * w / R.breite - 0.5,
//       sy = (j + 0.5 - R.y) * h / R.hoehe  - 0.5
//     in image pixels, where image pixel (c, r) has its centre at (c, r);
//     both are clamped to 0 .. w - 1 and 0 .. h - 1 (edge pixels repeat);
//   - bilinear between the four nearest pixel centres (weights with 12
//     fractional bits), rounded to the nearest gray level: within 0.6 levels
//     of exact bilinear.
// Image row 0 is at the top of R. This is GL_LINEAR with CLAMP_TO_EDGE at the
// texture coordinates ((i + 0.5 - R.x) / R.breite, (j + 0.5 - R.y) / R.hoehe).
// The scaling is done here rather than by QPainter::SmoothPixmapTransform:
// Qt's 8-bit pipeline truncates twice and comes out up to three levels too
// dark. Only a painter whose transform is not an integer translation (a
// high-DPI widget, say) falls back to Qt's smooth transform.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "base/punkt.hpp"
#include "dicom/volumen.hpp"
#include "render/layout.hpp"
#include "render/zustand.hpp"

namespace kavoskop {

// Gray level of every stored value: entry w + 32768 belongs to value w.
// A table made by `tabelle` remembers its window, so the planes can compute
// the very same bytes with vector arithmetic instead of 65536-entry lookups;
// any other table is looked up entry by entry.
class Grautabelle {
public:
    explicit Grautabelle(const std::array<std::uint8_t, 65536>& werte) : werte_(werte) {}
    std::uint8_t operator[](std::size_t i) const { return werte_[i]; }
    const std::uint8_t* data() const { return werte_.data(); }
    static constexpr std::size_t size() { return 65536; }
    // (lo, hi) of a table made by `tabelle`, else absent.
    const std::optional<std::array<double, 2>>& fenster() const { return fenster_; }

private:
    friend Grautabelle tabelle(double lo, double hi);
    Grautabelle() = default;
    std::array<std::uint8_t, 65536> werte_{};
    std::optional<std::array<double, 2>> fenster_;
};

// Window lo..hi: g = 255 / max(1, hi - lo) * (w - lo), clamped to 0..255 and
// truncated. Values at or below lo are black, at or above hi white; a window
// narrower than 1 acts as one of width 1 starting at lo.
Grautabelle tabelle(double lo, double hi);

// Crosshair colour of the CPU planes (the GPU shader uses the same).
inline constexpr QColor kreuzFarbe{125, 180, 232};

// The plane through `punkt` as a Format_Grayscale8 image of the size from
// `masse`, each pixel lut[value + 32768]. Only the index across the plane is
// clamped (z for axial, y for koronal, x for sagittal). Absent when the image
// cannot be made (empty volume, a side beyond QImage's limits, no memory).
std::optional<QImage> schicht(const Volumen& vol, Ebene ebene, Punkt punkt, const Grautabelle& lut);

// Crosshair of one plane in its rectangle `rect` at scale `massstab` (px/mm):
// colour kreuzFarbe, antialiased, flat caps, width max(massstab / 5, 1.5),
// through the voxel centre of `lage`, leaving 3 mm free on each side of it;
// the four arms run to the rectangle's edges and are stroked as one path.
void zeichneKreuz(QPainter& maler, const Volumen& vol, Ebene ebene, const Rechteck& rect,
                  double massstab, Punkt punkt);

// Draws axial, koronal and sagittal in a row (`anordnung` of `flaeche` and
// `abstand`) with `maler`'s origin at the top left, each image scaled to
// fill its rectangle as described above (an image that is not
// Format_Grayscale8 is scaled by Qt), and with `kreuz` the crosshairs.
// bilder[i], when given and present, is used for plane i instead of making
// it with `schicht`. A plane without an image is skipped. The painter's
// state is restored afterwards.
void zeichne(QPainter& maler, const Volumen& vol, const Rechteck& flaeche, double abstand,
             Punkt punkt, const Grautabelle& lut, bool kreuz,
             std::span<const std::optional<QImage>> bilder = {});

// The three-plane row image: Format_RGB32 of `bildgroesse(breite)`, black
// background, planes with window lo..hi and, with `kreuz`, the crosshairs.
// Absent when the image cannot be made.
std::optional<QImage> dreiEbenen(const Volumen& vol, Punkt punkt, double lo, double hi,
                                 bool kreuz, int64_t breite = 2880);

}  // namespace kavoskop
