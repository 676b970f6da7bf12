#pragma once
// The image area of the window: the GPU view (`MetalAnsicht`) while the
// model's `metal` is set (and before the first volume where a renderer can
// be made), the CPU plane view (`EbenenView`) otherwise and on platforms
// that cannot show OpenGL widgets. A
// change of `metal` throws the old view away and builds the other kind;
// every other model change asks the view for a new frame. While a working
// mode is on, its one-line hint lies over the bottom edge of the view.
#include <QString>
#include <QWidget>

class QLabel;

namespace kavoskop {

class Modell;
class MetalAnsicht;
class EbenenView;

// The hint of the working mode that is on ("Messen", "Gebiet per Klick
// wählen", "Punkte setzen", "Nachjustieren", else "Projektion"); empty when
// none is.
QString modusHinweis(const Modell& modell);

class Ansicht : public QWidget {
    Q_OBJECT

public:
    explicit Ansicht(Modell& modell, QWidget* eltern = nullptr);
    ~Ansicht() override;

    // The hosted view: exactly one of the two is set.
    MetalAnsicht* metalAnsicht() const { return metal_; }
    EbenenView* ebenenView() const { return ebenen_; }
    // The mode hint's line (hidden while no mode is on).
    QLabel* hinweis() const { return hinweis_; }

protected:
    void resizeEvent(QResizeEvent* ereignis) override;

private:
    bool gpuGewuenscht() const;
    void baue();
    void geaendert();
    void folgeHinweis();

    Modell& modell_;
    bool mitMetal_ = false;
    MetalAnsicht* metal_ = nullptr;
    EbenenView* ebenen_ = nullptr;
    QLabel* hinweis_ = nullptr;
};

}  // namespace kavoskop
