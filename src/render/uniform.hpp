#pragma once
// The shader's uniform records and how one frame fills them: plain
// arithmetic on the snapshot and the field, without OpenGL, so it is tested
// alone and the renderer only uploads the bytes.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "dicom/volumen.hpp"
#include "render/zustand.hpp"

namespace kavoskop {

// Record U of a volume field, laid out as the shader's std140 block.
struct RecordU {
    glm::vec4 a, b, c, d, e, f, g, r0, r1, r2;
};
static_assert(sizeof(RecordU) == 160);

// The snapshot with every value that the 3-D fields (volume and scan alone)
// do not read set to its default: the point, the crosshair, the measurement,
// the window's upper bound, the lower bound and the projection's top outside
// the projection, the marked range's upper bound, and the marking values
// while marking is off. Two snapshots with equal `nurRaum` draw the same
// 3-D field, so the view keeps its image while only these change.
Zustand nurRaum(const Zustand& zustand);

// Record UN of the mesh pass.
struct RecordUN {
    glm::mat4 m;
    glm::vec4 c, r0, r1, r2, p, farbe;
};
static_assert(sizeof(RecordUN) == 160);

// Record UF of a flat overlay draw.
struct RecordUF {
    glm::vec4 groesse, farbe;
};
static_assert(sizeof(RecordUF) == 32);

// Width and height in whole pixels of the viewport of a field rectangle: the
// pixels whose centres lie inside it (edges rounded to the nearest integer).
struct Pixelmass {
    int breite = 0, hoehe = 0;
};
Pixelmass pixelmass(const Rechteck& r);

// Record U of one volume field (modes axial..volumen): field size in
// viewport pixels and the plane position `lage` of the point (0 for 3-D);
// the point clamped to the volume as texture coordinates and the mode; the
// gray window, crosshair and its 3 mm gap; marking, region, projection and
// thresholds as stored value / 32767; the extents and max(zoom, 0.2); the
// voxel steps and the smoothing level `stufe`; the camera of the snapshot.
RecordU feldRecord(const Volumen& vol, const Feld& feld, const Zustand& zustand, float stufe);

// Record UN of the mesh pass in a 3-D field: mesh-to-view matrix `m`, the
// view's centre and diagonal (mm), camera, max(zoom, 0.2), the field's
// aspect ratio, the scan colour.
RecordUN netzRecord(const Rechteck& feld, const glm::mat4& m, glm::vec3 mitte, float diagonale, const Kamera& k,
                    double zoom);

}  // namespace kavoskop
