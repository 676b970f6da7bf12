#pragma once
// The shader's uniform records and how one frame fills them: plain
// arithmetic on the snapshot and the field, without OpenGL, so it is tested
// alone and the renderer only uploads the bytes.
#include <array>
#include <cstddef>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "dicom/volumen.hpp"
#include "render/zustand.hpp"

namespace kavoskop {

// Record U of a volume field, laid out as the shader's std140 block U with
// the same names (std140 puts a float after a vec3 into its fourth slot).
// Flags are 1 for on and 0 for off; values of the volume are normalised
// (stored value / 32767).
struct RecordU {
    glm::vec2 feldGroesse{0};  // field width, height in viewport pixels
    glm::vec2 kreuzLage{0};    // crosshair u, v (0..1 from the top left) in a plane
    glm::vec3 punkt{0};        // the point in texture coordinates
    float modus = 0;           // field mode: 0, 1, 2 plane; 3 volume 3-D
    float fensterLo = 0, fensterHi = 0;
    float kreuzAn = 0;
    float kreuzLuecke = 0;     // half gap of the crosshair, pixels
    float kreuzBreite = 0;     // crosshair line width, pixels
    float markieren = 0;
    float markLo = 0, markHi = 0;
    float maskeAn = 0;
    float projektion = 0;
    float schwelle = 0;
    float mipHi = 0;           // top of the maximum projection's window
    glm::vec3 ausdehnung{0};   // volume extent, mm
    float zoom = 0;
    glm::vec3 voxelSchritt{0}; // 1/nx, 1/ny, 1/nz
    float stufe = 0;           // mipmap level the surface search samples
    glm::vec3 rechts{0};       // camera
    float schrittFaktor = 1;   // 3-D: sample this much coarser (the view while it turns)
    glm::vec3 oben{0};
    float frei0 = 0;
    glm::vec3 blickt{0};
    float frei1 = 0;
};
static_assert(sizeof(RecordU) == 160);
static_assert(offsetof(RecordU, kreuzLage) == 8 && offsetof(RecordU, punkt) == 16 && offsetof(RecordU, modus) == 28);
static_assert(offsetof(RecordU, fensterLo) == 32 && offsetof(RecordU, kreuzBreite) == 48 &&
              offsetof(RecordU, maskeAn) == 64 && offsetof(RecordU, mipHi) == 76);
static_assert(offsetof(RecordU, ausdehnung) == 80 && offsetof(RecordU, zoom) == 92 &&
              offsetof(RecordU, voxelSchritt) == 96 && offsetof(RecordU, stufe) == 108);
static_assert(offsetof(RecordU, rechts) == 112 && offsetof(RecordU, schrittFaktor) == 124 &&
              offsetof(RecordU, oben) == 128 && offsetof(RecordU, blickt) == 144);

// The snapshot with every value that the 3-D fields (volume and scan alone)
// do not read set to its default: the point, the crosshair, the measurement,
// the window's upper bound, the lower bound and the projection's top outside
// the projection, the marked range's upper bound, and the marking values
// while marking is off. Two snapshots with equal `nurRaum` draw the same
// 3-D field, so the view keeps its image while only these change.
Zustand nurRaum(const Zustand& zustand);

// Record UN of the mesh pass, laid out as the shader's std140 block UN with
// the same names.
struct RecordUN {
    glm::mat4 m{1};            // mesh coordinates -> view frame (mm)
    glm::vec3 mitte{0};        // centre of the view frame (mm)
    float diagonale = 0;       // its diagonal (mm)
    glm::vec3 rechts{0};       // camera
    float zoom = 0;            // max(zoom, 0.2)
    glm::vec3 oben{0};
    float seitenverhaeltnis = 1;  // field width / height
    glm::vec3 blickt{0};
    float frei0 = 0;
    glm::vec4 farbe{0};
};
static_assert(sizeof(RecordUN) == 144);
static_assert(offsetof(RecordUN, mitte) == 64 && offsetof(RecordUN, diagonale) == 76 &&
              offsetof(RecordUN, rechts) == 80 && offsetof(RecordUN, zoom) == 92);
static_assert(offsetof(RecordUN, oben) == 96 && offsetof(RecordUN, seitenverhaeltnis) == 108 &&
              offsetof(RecordUN, blickt) == 112 && offsetof(RecordUN, farbe) == 128);

// Record UF of a flat overlay draw.
struct RecordUF {
    glm::vec4 groesse, farbe;
};
static_assert(sizeof(RecordUF) == 32);

// The viewport of a field rectangle in whole pixels (top-left origin): the
// pixels whose centres lie inside it (edges rounded to the nearest integer).
struct Pixelmass {
    int x = 0, y = 0, breite = 0, hoehe = 0;
};
Pixelmass pixelmass(const Rechteck& r);

// Record U of one volume field (modes axial..volumen): field size in
// viewport pixels and the plane position `lage` of the point (0 for 3-D);
// the point clamped to the volume as texture coordinates and the mode; the
// gray window, crosshair and its 3 mm gap; marking, region, projection and
// thresholds as stored value / 32767; the extents and max(zoom, 0.2); the
// voxel steps and the smoothing level `stufe`; the camera of the snapshot.
RecordU feldRecord(const Volumen& vol, const Feld& feld, const Zustand& zustand, float stufe);

// The band of rows and the band of columns of the plane field `feld`
// (target pixels, origin top left) that the crosshair of its record `u` can
// reach, within the field's pixels (a band outside them is empty). The
// crosshair pass draws in these alone; a move of the crosshair changes no
// other pixel.
std::array<Pixelmass, 2> kreuzBaender(const Rechteck& feld, const RecordU& u);

// Record UN of the mesh pass in a 3-D field: mesh-to-view matrix `m`, the
// view's centre and diagonal (mm), camera, max(zoom, 0.2), the field's
// aspect ratio, the scan colour.
RecordUN netzRecord(const Rechteck& feld, const glm::mat4& m, glm::vec3 mitte, float diagonale, const Kamera& k,
                    double zoom);

}  // namespace kavoskop
