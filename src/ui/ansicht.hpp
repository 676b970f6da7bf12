#pragma once
// The image area of the window: the GPU view (`MetalAnsicht`) while the
// model's `metal` is set (and before the first volume where a renderer can
// be made), the CPU plane view (`EbenenView`) otherwise and on platforms
// that cannot show OpenGL widgets. A
// change of `metal` throws the old view away and builds the other kind;
// every other model change asks the view for a new frame.
#include <QWidget>

namespace kavoskop {

class Modell;
class MetalAnsicht;
class EbenenView;

class Ansicht : public QWidget {
    Q_OBJECT

public:
    explicit Ansicht(Modell& modell, QWidget* eltern = nullptr);
    ~Ansicht() override;

    // The hosted view: exactly one of the two is set.
    MetalAnsicht* metalAnsicht() const { return metal_; }
    EbenenView* ebenenView() const { return ebenen_; }

private:
    bool gpuGewuenscht() const;
    void baue();
    void geaendert();

    Modell& modell_;
    bool mitMetal_ = false;
    MetalAnsicht* metal_ = nullptr;
    EbenenView* ebenen_ = nullptr;
};

}  // namespace kavoskop
