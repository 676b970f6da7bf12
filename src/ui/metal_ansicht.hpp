#pragma once
// The interactive GPU view: the four fields of the window (axial, 3-D,
// koronal, sagittal) drawn by the shared renderer, and the mouse, wheel and
// key handling that turns input into model changes: crosshair, paging,
// turning and zooming both 3-D cameras, measuring, point pairs, region seeds
// and moving or turning a placed scan by hand.
//
// It is a plain raster widget: the renderer draws the fields in its own
// context into a framebuffer off screen, the view reads the picture back
// (on a software rasteriser a memory copy) and paints it like any image.
// The window then copies only this widget's changed area to the screen
// instead of composing and swapping the whole window through OpenGL. It
// draws on request only and never changes the model while drawing;
// `neuZeichnen` asks for a frame only when what it would draw has changed,
// and requests made before the next frame merge into that one frame, so a
// drag or a wheel burst draws its latest state and never a backlog.
//
// The 3-D field keeps its last images: frames in which only what the planes
// show changes (the point, the gray window, the measurement) copy it instead
// of casting the rays again, and read back only the planes. Each plane keeps
// its image without crosshair, measurement and scan as well: a click draws
// anew only the planes whose slice it moves and puts those lines and marks
// over all three. Only the pixels that can have changed come back and are
// painted again (of a plane where only the crosshair moves, the bands of
// its old and new lines), and the words over the picture with them. While the mouse
// turns or the wheel zooms the 3-D view, its field is drawn at once at half
// resolution with half as many samples per ray. At rest (about 200 ms after
// the last such input, and after any other change of what it shows) the
// half-resolution image and then the full one are made in bands of rows, one
// short piece of work per turn of the event loop, and each is shown when
// complete; meanwhile the field shows the newest image it has. The GUI
// thread never casts a whole image at rest in one go. The first picture of
// a volume draws its planes one per turn of the event loop, too.
//
// Positions are widget points, origin top left (the layout's convention).
// Every input is ignored without a volume and while a job runs (`arbeit`).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <glm/vec3.hpp>

#include "render/zustand.hpp"

class QOpenGLFunctions_3_3_Core;

namespace kavoskop {

class Modell;
class Zeichner;
class Volumen;
class Maske;
class Netz;
class Beschriftung;

class MetalAnsicht : public QWidget {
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
    // Frames drawn so far (pictures made anew, not repaints of the same one).
    int64_t bilder() const { return bilder_; }
    // The picture of the last frame in device pixels; black without a volume.
    QImage bildschirm() const { return bild_.copy(); }
    // Times an image of the 3-D field was completed anew (coarse or full).
    int64_t raumBilder() const { return raumBilder_; }
    // The last frame did not show the 3-D field's full image of its state:
    // the view moves, or the full image is still being made.
    bool raumGrob() const;

signals:
    // After every drawn frame.
    void gezeichnet();

protected:
    void paintEvent(QPaintEvent* ereignis) override;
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
    // What the fields beside the volume's 3-D field show of `jetzt`: the
    // snapshot without what only that field reads.
    static Stand ebenenStand(const Stand& jetzt);
    // What the 3-D field `feld` (target pixels) shows of `jetzt`: the snapshot
    // without what only the planes read.
    static Stand raumStand(const Stand& jetzt, const Feld& feld);
    // What the image of the plane `feld` without what lies over it shows of
    // `zeigen` (an ebenenStand).
    static Stand ebenenbildStand(const Stand& zeigen, const Feld& feld);
    // Draws the planes `ebenen` (target pixels) of `jetzt` into the frame of
    // `ziel` pixels: each one's kept image without what lies over it, drawn
    // anew when what it shows has changed, then the crosshair, measurement
    // and scan overlays.
    void zeichneEbenen(Zeichner& zeichner, QOpenGLFunctions_3_3_Core& f, const std::vector<Feld>& ebenen,
                       const Stand& jetzt, QSize ziel);
    // The 3-D field of `jetzt` in target pixels.
    std::optional<Feld> raumFeldPixel(const Stand& jetzt) const;
    // Brings `bild_` to the picture of `jetzt`: the planes drawn anew when
    // what they show has changed, the 3-D field from its kept images.
    // Returns the widget area whose pixels changed.
    QRegion komponiere(const Stand& jetzt);
    // The fields of `jetzt` in target pixels: the 3-D field with its own
    // kept image (the first that is not a plane) and the others.
    void teileFelder(const Stand& jetzt, std::vector<Feld>& ebenen, std::optional<Feld>& raum) const;
    // The target pixels (origin top left) of the fields `ebenen` in which
    // the picture of `neu` can differ from that of `alt`, two ebenenStand
    // snapshots with the same fields and volume: all of a plane whose image
    // or overlays change, with the pixels beside it its overlays may touch;
    // of a plane where only the crosshair moves, the bands of rows and
    // columns its old and its new lines reach.
    static QRegion ebenenUnterschied(const std::vector<Feld>& ebenen, const Stand& alt, const Stand& neu, QSize ziel);
    // The widget area in which the picture of `neu` can differ from that of `alt`.
    QRegion unterschied(const Stand& alt, const Stand& neu) const;
    // Makes `bild_` a picture of `ziel` pixels in `bildSpeicher_` (grown when
    // too small), and a black one.
    void richteBildEin(QSize ziel);
    void schwarz(QSize ziel);
    // Puts an image of the 3-D field `feld` (target pixels) into the frame:
    // the full one when it shows this state, else the coarse one (made at
    // once while the view moves), else the newest one there is; at rest
    // starts making the missing coarse or full image in bands. False when
    // the frame showed that image there already.
    bool zeichneRaum(Zeichner& zeichner, QOpenGLFunctions_3_3_Core& f, const Feld& feld, const Stand& jetzt);
    // The next band of the 3-D image being made; when it is complete, a frame.
    void weiterRaum();
    // The next plane of the first picture of a volume (drawn one per turn).
    void weiterEbenen();
    // Asks for weiterRaum in the next turn of the event loop (once).
    void planeRaum();
    // Makes the renderer's context current on the view's surface; nullptr
    // when it cannot.
    QOpenGLFunctions_3_3_Core* aktiviere(Zeichner& zeichner);
    void vergissRaum();

    struct Leinwand;

    Modell& modell_;
    std::optional<Feldmodus> aktiv_;
    double rest_ = 0;
    bool gezogen_ = false;
    bool lageGemerkt_ = false;
    QPointF startOrt_;
    QPointF letzterOrt_;
    std::optional<Stand> gezeichnet_;
    int64_t bilder_ = 0;
    QImage bild_;                        // the last frame's picture, in bildSpeicher_
    std::vector<uchar> bildSpeicher_;
    std::unique_ptr<Leinwand> leinwand_;  // the frame and the 3-D images on the GPU
    bool raumFaellig_ = false;            // the 3-D field has a newer image than the frame shows
    QTimer ruhe_;  // runs while the 3-D view moves
    int64_t raumBilder_ = 0;
    QTimer band_;  // runs while a call of weiterRaum is pending
    QTimer ebenenRest_;  // runs while a call of weiterEbenen is pending
    Beschriftung* beschriftung_;  // the orientation aids over the picture
};

}  // namespace kavoskop
