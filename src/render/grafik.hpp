#pragma once
// The GPU as the model and the exports use it: take a volume, a region mask
// and a scan mesh, say whether it holds a volume, and render fields off
// screen. The OpenGL renderer `Zeichner` is the program's one; the
// application hands it to the model (none with "--ohne-metal" or without a
// usable display), so the model's GPU paths can also be driven by a stand-in.
//
// Threads: lade, setzeMaske, setzeScan and haelt on the thread that made the
// GPU object (the GUI thread); bereiteVor, rendere and bild from any thread,
// as `Zeichner` describes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>

#include "render/zustand.hpp"

namespace kavoskop {

class Maske;
class Netz;
class Volumen;

class Grafik {
public:
    virtual ~Grafik() = default;

    // Takes the volume for drawing (held weakly); false when the GPU cannot
    // hold it. The previous volume and mask are gone either way.
    virtual bool lade(const std::shared_ptr<const Volumen>& vol) = 0;
    // Prepares `lade(vol)` on a worker thread, so that the later `lade` is
    // short; false when nothing was prepared (then `lade` does all the work).
    virtual bool bereiteVor(const std::shared_ptr<const Volumen>& vol,
                            const std::function<void(double)>& fortschritt) = 0;
    // The region mask of the loaded volume, or nullptr for none; false,
    // keeping the previous one, when the GPU cannot take it.
    virtual bool setzeMaske(const Maske* maske) = 0;
    // The scan mesh, or nullptr for none; false, keeping the previous one,
    // when the GPU cannot take it.
    virtual bool setzeScan(std::shared_ptr<const Netz> netz) = 0;
    // Holds `vol` itself (not merely an equal volume), ready to draw.
    virtual bool haelt(const Volumen& vol) const = 0;

    // The fields rendered off screen at w x h pixels: BGRA bytes, 4 * w per
    // row, top row first; absent when nothing was rendered.
    virtual std::optional<std::vector<uint8_t>> rendere(int w, int h, const std::vector<Feld>& felder,
                                                        const Zustand& zustand) = 0;
    // The same as an opaque Format_RGB32 image.
    virtual std::optional<QImage> bild(int w, int h, const std::vector<Feld>& felder, const Zustand& zustand) = 0;
};

}  // namespace kavoskop
