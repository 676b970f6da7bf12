#pragma once
// The plane view without the GPU: axial, koronal and sagittal through the
// model's point side by side, drawn on the CPU, with the point moved by
// click, drag, wheel and the up and down arrows. No 3-D view, measuring,
// marking or scan sections (those need the GPU view).
//
// The gray table is made again only when the window changes, a plane's
// image only when its slice index or the window changes, and all three when
// another volume is loaded: paging one plane redraws the other two from the
// cache. `neuZeichnen` asks for a frame only when the picture would differ;
// requests before the next frame merge into it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <QImage>
#include <QPointF>
#include <QWidget>

#include "render/layout.hpp"
#include "render/schichtbild.hpp"

namespace kavoskop {

class Modell;

class EbenenView : public QWidget {
    Q_OBJECT

public:
    explicit EbenenView(Modell& modell, QWidget* eltern = nullptr);
    ~EbenenView() override;

    // The plane whose image, grown by 9 points, contains `p` (first in the
    // order axial, koronal, sagittal); none without a volume.
    std::optional<Ebene> ebene(QPointF p) const;
    // Moves the point by `n` slices across `e` (clamped to the volume).
    void blaettere(Ebene e, int64_t n);
    // Sets the point from `p` in the active plane (clamped to its image).
    void setze(QPointF p);

    void neuZeichnen();

    Ebene aktiv() const { return aktiv_; }
    double rest() const { return rest_; }
    // Gray tables and plane images made so far (the cache at work).
    int64_t tabellenGemacht() const { return tabellenGemacht_; }
    int64_t bilderGemacht() const { return bilderGemacht_; }

signals:
    void gezeichnet();

protected:
    void paintEvent(QPaintEvent* ereignis) override;
    void mousePressEvent(QMouseEvent* ereignis) override;
    void mouseMoveEvent(QMouseEvent* ereignis) override;
    void wheelEvent(QWheelEvent* ereignis) override;
    void keyPressEvent(QKeyEvent* ereignis) override;

private:
    struct Eintrag {
        int64_t index = -1;
        double lo = 0, hi = 0;
        std::optional<QImage> bild;
    };
    // What a frame shows.
    struct Stand {
        std::weak_ptr<const Volumen> vol;
        Punkt punkt;
        std::pair<double, double> fenster;
        bool kreuz = true;
        bool gleich(const Stand& anderer) const;
    };
    Stand stand() const;
    Rechteck flaeche() const;

    Modell& modell_;
    Ebene aktiv_ = Ebene::axial;
    double rest_ = 0;
    std::array<Eintrag, 3> cache_;
    std::weak_ptr<const Volumen> cacheVol_;
    std::unique_ptr<Grautabelle> lut_;
    std::pair<double, double> lutFenster_{0, 0};
    std::optional<Stand> gezeichnet_;
    int64_t tabellenGemacht_ = 0;
    int64_t bilderGemacht_ = 0;
};

}  // namespace kavoskop
