#pragma once
// The images behind the model's image export: the row of the three planes
// (2880 pixels wide) and the 3-D view (2000 x 2000), rendered off screen at a
// fixed size whatever the window, and written as PNG.
#include <filesystem>
#include <optional>

#include <QImage>

#include "dicom/volumen.hpp"
#include "export/png.hpp"
#include "render/grafik.hpp"
#include "render/zustand.hpp"

namespace kavoskop {

inline constexpr int64_t ebenenBreite = 2880;
inline constexpr int dreiDSeite = 2000;

// The 3-D view with the snapshot's camera, threshold, marking and scan:
// one field of mode 3 over 2000 x 2000 pixels at 1 px/mm (markers at their
// smallest radius). Absent without a renderer (nullptr: the GPU path is off)
// or when it renders nothing.
std::optional<QImage> bildDreiD(Grafik* zeichner, const Zustand& zustand);

// The planes axial, koronal, sagittal in a row 2880 pixels wide with the
// snapshot's overlays, drawn by the renderer; without one, or when it renders
// nothing, the CPU image of the planes with the snapshot's point, window and
// crosshair switch. Absent only when both fail.
std::optional<QImage> bildEbenen(Grafik* zeichner, const Volumen& vol, const Zustand& zustand);

// Makes the 3-D image (`dreiD`) or the plane row and writes it to `ziel`
// (speicherePNG). Throws BildFehler ("Das Bild konnte nicht gespeichert
// werden. {grund}") when there is no image, the plane row would be too large
// or the file cannot be written; then no file is left behind.
void exportiereBild(bool dreiD, Grafik* zeichner, const Volumen& vol, const Zustand& zustand,
                    const std::filesystem::path& ziel);

}  // namespace kavoskop
