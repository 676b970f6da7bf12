#pragma once
// The interactive GPU view: the four fields of the window (axial, 3-D,
// koronal, sagittal) drawn by the shared renderer, and the mouse, wheel and
// key handling that turns input into model changes: crosshair, paging,
// turning and zooming both 3-D cameras, measuring, point pairs, region seeds
// and moving or turning a placed scan by hand.
//
// Its OpenGL context is in the renderer's share group (the application sets
// Qt::AA_ShareOpenGLContexts), so the volume, mask and scan exist once on the
// GPU. It draws on request only and never changes the model while drawing;
// `neuZeichnen` asks for a frame only when what it would draw has changed,
// and requests made before the next frame merge into that one frame, so a
// drag or a wheel burst draws its latest state and never a backlog.
//
// The 3-D field keeps its last image: frames in which only what the planes
// show changes (the point, the gray window, the measurement) copy it instead
// of casting the rays again. When what it shows changes, its field is drawn
// at once at half resolution with half as many samples per ray. While the
// mouse turns or the wheel zooms the 3-D view that is all; once the view
// rests (about 200 ms after the last such input) the full image is made in
// bands of rows, one short piece of work per turn of the event loop, and
// shown when complete: the GUI thread never casts a whole full image in one go.
//
// Positions are widget points, origin top left (the layout's convention).
// Every input is ignored without a volume and while a job runs (`arbeit`).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QOpenGLWidget>
#include <QPointF>
#include <QTimer>

#include <glm/vec3.hpp>

#include "render/zustand.hpp"

namespace kavoskop {

class Modell;
class Zeichner;
class Volumen;
class Maske;
class Netz;
class Beschriftung;

class MetalAnsicht : public QOpenGLWidget {
    Q_OBJECT

public:
    explicit MetalAnsicht(Modell& modell, QWidget* eltern = nullptr);
    ~MetalAnsicht() override;

    // The fields in widget points: the window grid inset by 16 with gaps of
    // 14, the 3-D field showing the scan alone when the model says so; empty
    // without a volume.
    std::vector<Feld> felder() const;
    // The millimetre position under `p` in a plane field (clamped to it).
    std::optional<glm::vec3> ortMM(QPointF p, const Feld& feld) const;
    // The voxel under `p` in the first field of mode `aktiv` (planes only).
    std::optional<Punkt> punktAus(QPointF p) const;
    // Moves the point by `n` slices across the plane of `modus` (clamped).
    void blaettere(std::optional<Feldmodus> modus, int64_t n);
    // One point-pair end at `p` in `feld` (at most 8 per list).
    void setzePunkt(QPointF p, const Feld& feld);

    // Asks for a frame when the picture would differ from the last one.
    void neuZeichnen();
    // Input pause after which a moving 3-D view is drawn at full quality.
    void setzeRuhezeit(int ms) { ruhe_.setInterval(ms); }

    // Mode of the field under the last mouse-down or wheel event; absent when
    // that hit no field or was refused.
    std::optional<Feldmodus> aktiv() const { return aktiv_; }
    // Fractional slice steps left over from scrolling.
    double rest() const { return rest_; }
    // Frames drawn so far.
    int64_t bilder() const { return bilder_; }
    // Times an image of the 3-D field was completed anew (coarse or full).
    int64_t raumBilder() const { return raumBilder_; }
    // The last frame showed the 3-D field's coarse image: the view moves, or
    // its full image is still being made.
    bool raumGrob() const;

signals:
    // After every drawn frame.
    void gezeichnet();

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* ereignis) override;
    void mouseMoveEvent(QMouseEvent* ereignis) override;
    void mouseReleaseEvent(QMouseEvent* ereignis) override;
    void wheelEvent(QWheelEvent* ereignis) override;
    void keyPressEvent(QKeyEvent* ereignis) override;

private:
    // What a frame shows; two equal states draw the same picture.
    struct Stand {
        Zustand zustand;
        std::vector<Feld> felder;
        std::weak_ptr<const Volumen> vol;
        std::weak_ptr<const Maske> maske;
        std::weak_ptr<const Netz> scan;
        bool metal = false;
        bool gleich(const Stand& anderer) const;
    };
    Stand stand() const;
    std::optional<Feld> feldVon(Feldmodus modus) const;
    bool handjustieren() const;
    // The 3-D camera is moving: coarse frames until it rests.
    void bewegt();
    // What the 3-D field `feld` (target pixels) shows of `jetzt`: the snapshot
    // without what only the planes read.
    static Stand raumStand(const Stand& jetzt, const Feld& feld);
    // The 3-D field of `jetzt` in target pixels.
    std::optional<Feld> raumFeldPixel(const Stand& jetzt) const;
    // Draws the 3-D field `feld` (target pixels) from a kept image: the full
    // one when it shows this state, else the coarse one (made anew when what
    // it shows has changed), and at rest starts making the full one.
    void zeichneRaum(Zeichner& zeichner, const Feld& feld, const Stand& jetzt, QSize ziel);
    // The next band of the full 3-D image; when it is complete, a frame.
    void weiterRaum();
    // Asks for weiterRaum in the next turn of the event loop (once).
    void planeRaum();
    void vergissRaum();

    struct Raumbild;

    Modell& modell_;
    std::optional<Feldmodus> aktiv_;
    double rest_ = 0;
    bool gezogen_ = false;
    bool lageGemerkt_ = false;
    QPointF startOrt_;
    QPointF letzterOrt_;
    bool teilt_ = false;  // the context shares the renderer's objects
    std::optional<Stand> gezeichnet_;
    int64_t bilder_ = 0;
    std::unique_ptr<Raumbild> raum_;
    QTimer ruhe_;  // runs while the 3-D view moves
    int64_t raumBilder_ = 0;
    bool raumGeplant_ = false;  // a call of weiterRaum is pending
    Beschriftung* beschriftung_;  // the orientation aids over the picture
};

}  // namespace kavoskop
