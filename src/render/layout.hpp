#pragma once
// Plane geometry of a volume and the field layouts: the 2x2 window grid and
// the row of three planes used by exported images and plane films. Pure
// arithmetic on the volume's size; no Qt.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "base/punkt.hpp"
#include "dicom/volumen.hpp"
#include "render/zustand.hpp"

namespace kavoskop {

// Pixel and millimetre size of a plane image:
//   axial    nx x ny pixels, gx x gy mm   (row r, column c: x = c, y = r)
//   koronal  nx x nz pixels, gx x gz mm   (x = c, z = nz - 1 - r)
//   sagittal ny x nz pixels, gy x gz mm   (y = c, z = nz - 1 - r)
// The first image row is at the top: anterior in axial, superior in the others.
struct Ebenenmasse {
    int64_t w = 0, h = 0;
    double mmW = 0, mmH = 0;
    bool operator==(const Ebenenmasse&) const = default;
};
Ebenenmasse masse(const Volumen& vol, Ebene ebene);

// Crosshair position in the plane image as fractions 0..1 of its width and
// height from the top-left corner: the centre of the selected voxel. The
// point is used as given (not clamped).
struct Lage {
    double u = 0, v = 0;
    bool operator==(const Lage&) const = default;
};
Lage lage(const Volumen& vol, Ebene ebene, Punkt punkt);

// Three planes in one row (axial, koronal, sagittal, gaps `abstand` between
// them), centred in `in`, all at one scale. `rechte` is indexed by the
// plane's raw value; `massstab` is in pixels per mm.
struct Anordnung {
    std::array<Rechteck, 3> rechte;
    double massstab = 0;
};
Anordnung anordnung(const Volumen& vol, const Rechteck& in, double abstand);
// The three plane fields of a row, in the order axial, koronal, sagittal.
std::vector<Feld> felder(const Anordnung& o);

// Size of an exported three-plane row image of about `breite` pixels:
// gap = breite / 80 (integer division); w = breite rounded up to even; h just
// tall enough for the taller plane at the row's scale, rounded up to even
// (the film encoder needs even sizes). 0 when nothing fits.
struct Bildgroesse {
    int64_t w = 0, h = 0;
    double abstand = 0;
};
Bildgroesse bildgroesse(const Volumen& vol, int64_t breite);

// Window layout in rectangle `in` with gap `abstand`: four fields, all at one
// scale, in the order axial (top left), 3-D (modus 3, top right, square),
// koronal (bottom left), sagittal (bottom right). A rectangle smaller than
// the gap gives a non-positive scale and fields without area.
std::vector<Feld> felderRaster(const Volumen& vol, const Rechteck& in, double abstand);

// Export row: image size from `bildgroesse` and the three plane fields of
// `anordnung` in (0, 0, w, h), in the order axial, koronal, sagittal.
struct FelderReihe {
    int64_t w = 0, h = 0;
    std::vector<Feld> felder;
};
FelderReihe felderReihe(const Volumen& vol, int64_t breite);

// Wide layout in `in` with gap `abstand`: axial over koronal on the left,
// the 3-D field as a square of the full height beside them, sagittal on the
// right in koronal's row; all planes at one scale, the same order as
// `felderRaster`.
std::vector<Feld> felderBreit(const Volumen& vol, const Rechteck& in, double abstand);

// The window's fields as images of it are made ("--ansicht"): `felderRaster`
// in `in` with `abstand`; with `nurScan` (a scan loaded and shown alone) the
// 3-D field shows the scan instead of the volume (mode scan in the same place).
std::vector<Feld> felderFenster(const Volumen& vol, const Rechteck& in, double abstand, bool nurScan);

// The fields of the interactive view: like `felderFenster`, but a wide view
// takes `felderBreit` where its fields cover more area than the grid's.
std::vector<Feld> felderAnsicht(const Volumen& vol, const Rechteck& in, double abstand, bool nurScan);

// ---- Field pixels and millimetres ------------------------------------------
// The same arithmetic in view points (picking) and target pixels (drawing);
// positions have the origin at the top left, y growing downwards.

// The first field whose rectangle, grown by `rand` on every side, contains
// (x, y); absent when none does.
std::optional<std::size_t> feldBei(const std::vector<Feld>& felder, double x, double y, double rand);

// Fractions of (x, y) across `r`, each clamped to 0..grenze.
Lage anteil(const Rechteck& r, double x, double y, double grenze);

// A point of the volume frame (mm) in a plane's rectangle: axial
// (x/gx, y/gy), koronal (x/gx, 1 - z/gz), sagittal (y/gy, 1 - z/gz) of its
// width and height.
glm::vec2 ortImFeld(const Volumen& vol, Ebene ebene, const Rechteck& r, glm::vec3 mm);

// The millimetre position under (x, y) in a plane's rectangle (clamped to the
// rectangle); the coordinate across the plane is that of `punktMM`.
glm::vec3 ortMM(const Volumen& vol, Ebene ebene, const Rechteck& r, double x, double y, glm::vec3 punktMM);

// The voxel under (x, y) in a plane's rectangle, the fractions clamped to
// 0..0.9999 so the border maps to the border voxel; the index across the
// plane is that of `punkt`. The inverse of `lage`.
Punkt punktIn(const Volumen& vol, Ebene ebene, const Rechteck& r, double x, double y, Punkt punkt);

// The slice index of `p` across plane `e`: z for axial, y for koronal, x for sagittal.
inline int64_t schichtIndex(const Punkt& p, Ebene e) { return komponente(p, achsen(e).normale); }

// `p` moved by `n` slices across plane `e` (z, y or x), clamped to the volume.
Punkt geblaettert(const Volumen& vol, Punkt p, Ebene e, int64_t n);

// A movement `rechts` to the right and `runter` down in plane `e`'s image as
// a vector of the volume frame (nothing across the plane).
glm::vec3 inEbene(Ebene e, float rechts, float runter);

// The unit vector along plane `e`'s normal: +z, +y or +x.
glm::vec3 normale(Ebene e);

// The viewing ray of (x, y) in a 3-D field exactly as the shader casts it:
// a view of the box with centre `mitte` and diagonal `diagonale` (mm) seen
// with camera `k` at max(zoom, 0.2). Starts one diagonal before the centre
// plane and runs along `blickt` for two diagonals.
struct Strahl {
    glm::vec3 ursprung{0.0f};
    glm::vec3 richtung{0.0f};
    float laenge = 0;
};
Strahl strahl(const Rechteck& r, const Kamera& k, glm::vec3 mitte, float diagonale, double zoom, double x,
              double y);

// A point (mm) of a 3-D view projected into the field's pixels; the inverse
// of `strahl` for points on the ray.
glm::vec2 projiziert(const Rechteck& r, const Kamera& k, glm::vec3 punkt, glm::vec3 mitte, float diagonale,
                     double zoom);

}  // namespace kavoskop
