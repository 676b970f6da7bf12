#pragma once
// Orientation aids over the plane fields on screen (exported images stay
// without them): the plane's name and its slice (number and position in mm)
// top left, the orientation letters in the middle of each edge, a
// millimetre scale bar bottom right; and the length beside a measuring line.
//
// Letters as German-language radiology viewers write them: R/L (rechts,
// links of the patient), A/P (anterior, posterior), K/F (kranial, kaudal
// toward the feet). The volume frame's x grows toward the patient's left,
// y toward posterior, z toward superior; images show x and y across, z up.
#include <optional>
#include <string_view>
#include <vector>

#include <QWidget>

#include "render/zustand.hpp"

class QPainter;
class QRegion;

namespace kavoskop {

class Modell;
class MetalAnsicht;
class Volumen;

// The letters at the left, right, top and bottom edge of a plane's image.
struct Richtungen {
    std::string_view links, rechts, oben, unten;
    bool operator==(const Richtungen&) const = default;
};
Richtungen richtungen(Ebene ebene);

// Length of the scale bar in mm: the largest of 1, 2, 5 x 10^k mm that is
// at most a fifth of `breiteMM` (at least 1 mm).
double balkenMM(double breiteMM);

// The aids of every plane field of `felder` (rectangles and pxProMM in the
// painter's coordinates) for the crosshair point `punkt`; with `nur`, only
// those that reach into it (the rest, outside, is left as it is).
void zeichneOrientierung(QPainter& maler, const Volumen& vol, const std::vector<Feld>& felder, const Punkt& punkt,
                         const QRegion* nur = nullptr);

// "{länge} mm" beside the line of a completed measurement, in the first field
// of its plane while that plane shows its slice (where the renderer draws it).
void zeichneMesslaenge(QPainter& maler, const Volumen& vol, const std::vector<Feld>& felder, const Punkt& punkt,
                       const Messung& messung);

// A transparent layer over the GPU view with these aids. It paints with the
// raster engine on top of the OpenGL picture, so the picture itself (and
// every image rendered from it) stays as the renderer makes it. Mouse events
// pass through to the view.
class Beschriftung : public QWidget {
public:
    Beschriftung(MetalAnsicht& ansicht, Modell& modell);
    // Repaints when what it shows has changed.
    void folge();

protected:
    void paintEvent(QPaintEvent* ereignis) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    struct Stand {
        std::vector<Feld> felder;
        Punkt punkt;
        std::optional<Messung> messung;
        bool zeigt = false;
        bool operator==(const Stand&) const = default;
    };
    Stand stand() const;

    MetalAnsicht& ansicht_;
    Modell& modell_;
    std::optional<Stand> gemalt_;
};

}  // namespace kavoskop
