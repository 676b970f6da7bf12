#pragma once
// The GPU renderer: one OpenGL 3.3 core context with everything the viewer
// keeps on the GPU (volume texture with a smoothed second level, region mask,
// scan mesh buffers, the three programs) and the drawing of a field list with
// one render snapshot, on screen and off screen.
//
// There is one instance, made on the first call of shared() on the GUI
// thread; it is absent when no OpenGL 3.3 core context can be made (no
// display, Qt's offscreen platform) or the shader program does not compile.
// The instance lives until the application object is destroyed.
//
// Threads: lade, setzeMaske, setzeScan and zeichne run on the thread that
// made the renderer (the GUI thread). rendere and bild may be called from any
// thread; from another one they run on the GUI thread, which must be running
// its event loop, and the caller waits for the bytes.
//
// The interactive view draws with the renderer's own context (kontext())
// into framebuffers of its own, current on a surface of its own, and calls
// zeichne there. Other contexts in the renderer's share group (it shares
// with QOpenGLContext::globalShareContext() when Qt::AA_ShareOpenGLContexts
// is set before the application object is made) may call zeichne too.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QImage>
#include <QRect>
#include <QSize>
#include <QSurfaceFormat>

#include "base/grosser_puffer.hpp"
#include "dicom/volumen.hpp"
#include "render/grafik.hpp"
#include "render/zustand.hpp"
#include "scan/netz.hpp"
#include "surface/maske.hpp"

class QOpenGLContext;
class QOpenGLFunctions_3_3_Core;
class QOffscreenSurface;
class QObject;

namespace kavoskop {

class Zeichner : public Grafik {
public:
    // The one renderer, or nullptr without a usable OpenGL context. Made on
    // the first call, which must come from the GUI thread after the
    // QGuiApplication exists; before that, it returns nullptr and makes nothing.
    static Zeichner* shared();

    // A renderer with the given shader text instead of the program's own.
    // On a compile or link error writes the one line "Kavoskop: Shader {log}"
    // to standard error and returns nullptr. shared() is built with it.
    static std::unique_ptr<Zeichner> erzeuge(std::string_view shaderText);

    // OpenGL 3.3 core, the format of the renderer's context and of views
    // that share it.
    static QSurfaceFormat format();

    ~Zeichner() override;
    Zeichner(const Zeichner&) = delete;
    Zeichner& operator=(const Zeichner&) = delete;

    // Uploads the volume as a signed normalised 16-bit 3-D texture (second,
    // smoothed level when every side exceeds 15 voxels) and resets the mask.
    // The volume is held weakly: once its last owner drops it nothing is
    // drawn. False when a side exceeds 2048 texels or the GPU cannot hold
    // it; the previous volume is gone either way.
    bool lade(const std::shared_ptr<const Volumen>& vol) override;

    // Prepares `lade(vol)` from a worker thread so that the GUI thread never
    // waits long: the smoothed level is computed here, then a new texture is
    // filled in parts of a few megabytes, each a short call on the GUI thread
    // (which draws and answers input between them); this thread waits for
    // each. A later `lade` of this very volume takes the texture as it is.
    // `fortschritt` gets 0..1 as the parts arrive. False (nothing prepared;
    // `lade` then does the whole work) when called on the GUI thread, when
    // a side exceeds the limits or the GPU cannot hold the volume. The GUI
    // thread must run its event loop meanwhile.
    bool bereiteVor(const std::shared_ptr<const Volumen>& vol, const std::function<void(double)>& fortschritt) override;

    // Region mask of the loaded volume (255 inside, 0 outside), or nullptr
    // for none. False, keeping the previous mask, when the texture cannot
    // be made or the mask does not have one byte per voxel of the volume.
    bool setzeMaske(const Maske* maske) override;

    // Mesh buffers of the scan, or nullptr for none. False, keeping the
    // previous scan, when the buffers cannot be made.
    bool setzeScan(std::shared_ptr<const Netz> netz) override;

    // A volume texture exists and its volume is still alive.
    bool bereit() const;
    // Ready, and the volume is `vol` itself (not merely an equal one).
    bool haelt(const Volumen& vol) const override;
    // Level the 3-D surface search samples: 1 for fine volumes with two levels.
    float stufe() const { return stufe_; }

    // Draws the fields (rectangles in target pixels, origin top left) into
    // the framebuffer bound in the current context, whose size is `ziel`.
    // The caller has cleared colour to black and depth to 1. Draws nothing
    // without a volume. `schrittFaktor` > 1 samples the 3-D rays that much
    // coarser (the view while it turns); images and films use 1. A valid
    // `schere` (target pixels, OpenGL's origin bottom left) limits every pass
    // to its pixels, which come out as in the whole picture: a long 3-D image
    // can be drawn in bands.
    void zeichne(const std::vector<Feld>& felder, const Zustand& zustand, QSize ziel, float schrittFaktor = 1,
                 QRect schere = {});

    // What zeichne draws over the images of the plane fields among `felder`,
    // alone: the crosshair, the measurement and the scan overlays. zeichne
    // of the planes with the crosshair off and without measurement and scan,
    // then this with the whole state, gives zeichne's picture of that state.
    void zeichneUeber(const std::vector<Feld>& felder, const Zustand& zustand, QSize ziel);

    // Renders the fields off screen at w x h pixels: BGRA bytes, 4 * w per
    // row, top row first. Absent for sizes outside 1..16384, without a
    // volume, or when the GPU fails.
    std::optional<std::vector<uint8_t>> rendere(int w, int h, const std::vector<Feld>& felder,
                                                const Zustand& zustand) override;
    // The same as an opaque Format_RGB32 image.
    std::optional<QImage> bild(int w, int h, const std::vector<Feld>& felder, const Zustand& zustand) override;

    // The renderer's context (for views that share it).
    QOpenGLContext* kontext() const;

private:
    struct Innen;
    Zeichner();
    // Draws both volume programs once into small buffers of the current
    // context (a loading thread's), with the given textures.
    void waermeVor(QOpenGLFunctions_3_3_Core& f, const Volumen& vol, unsigned volTex, unsigned bloecke, float stufe);
    std::optional<std::vector<uint8_t>> rendereHier(int w, int h, const std::vector<Feld>& felder,
                                                    const Zustand& zustand);
    // zeichne, or with `nurUeber` zeichneUeber of plane fields.
    void zeichneHier(const std::vector<Feld>& felder, const Zustand& zustand, QSize ziel, float schrittFaktor,
                     QRect schere, bool nurUeber);

    std::unique_ptr<Innen> d_;
    float stufe_ = 0;
};

// Level 1 of the volume texture: (nx div 2) x (ny div 2) x (nz div 2) texels,
// each the integer mean of its eight voxels truncated toward zero, computed
// slice by slice in parallel.
GrosserPuffer<int16_t> halbeStufe(const Volumen& vol);

}  // namespace kavoskop
