/*
 * Arranges items from left to right in lines that wrap, and gives spare width to the flexible
 * spaces. All line breaking happens in ordne, which runs in two modes: heightForWidth only
 * measures with it, setGeometry also places the items, so both arrive at the same lines. The size
 * hint assumes a single line, while the minimum size needs just the widest item. The layout owns
 * its items until takeAt hands one out.
 */
#include "ui/fliesslayout.hpp"

#include <algorithm>
#include <vector>

#include <QWidget>

namespace kavoskop {

namespace {

bool istLuecke(QLayoutItem* teil) { return teil->spacerItem() != nullptr; }

// Hidden widgets take no place (unless they keep it while hidden).
bool zaehlt(QLayoutItem* teil) { return istLuecke(teil) || !teil->isEmpty(); }

}  // namespace

Fliesslayout::Fliesslayout(QWidget* eltern, int abstand, int zeilenabstand)
    : QLayout(eltern), abstand_(abstand), zeilenabstand_(zeilenabstand) {
    setContentsMargins(0, 0, 0, 0);
}

// The items are freed here, while this class's takeAt can still be called. On an empty list it
// returns null, which ends the loop.
Fliesslayout::~Fliesslayout() {
    while (QLayoutItem* teil = takeAt(0)) delete teil;
}

void Fliesslayout::addLuecke(int mindestens) {
    addItem(new QSpacerItem(mindestens, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
}

void Fliesslayout::addItem(QLayoutItem* teil) { teile_.append(teil); }

QLayoutItem* Fliesslayout::itemAt(int i) const { return i >= 0 && i < teile_.size() ? teile_.at(i) : nullptr; }

QLayoutItem* Fliesslayout::takeAt(int i) { return i >= 0 && i < teile_.size() ? teile_.takeAt(i) : nullptr; }

// The height of the rectangle passed in is irrelevant: ordne reads only its position and width.
int Fliesslayout::heightForWidth(int breite) const { return ordne(QRect(0, 0, breite, 0), false); }

QSize Fliesslayout::sizeHint() const {
    // All on one line.
    int breite = 0, hoehe = 0, n = 0;
    for (QLayoutItem* teil : teile_) {
        if (!zaehlt(teil)) continue;
        const QSize s = teil->sizeHint();
        // The gap is added before each item but the first: widths 100, 50 and 80 with a gap of 8
        // give 230 + 16 = 246.
        breite += s.width() + (n++ > 0 ? abstand_ : 0);
        if (!istLuecke(teil)) hoehe = std::max(hoehe, s.height());
    }
    const QMargins r = contentsMargins();
    return {breite + r.left() + r.right(), hoehe + r.top() + r.bottom()};
}

QSize Fliesslayout::minimumSize() const {
    // The widest item; the height follows from the width (heightForWidth).
    QSize groesste;
    for (QLayoutItem* teil : teile_)
        if (zaehlt(teil) && !istLuecke(teil)) groesste = groesste.expandedTo(teil->sizeHint());
    const QMargins r = contentsMargins();
    return groesste + QSize(r.left() + r.right(), r.top() + r.bottom());
}

void Fliesslayout::setGeometry(const QRect& rechteck) {
    // The base class remembers the rectangle for geometry().
    QLayout::setGeometry(rechteck);
    ordne(rechteck, true);
}

int Fliesslayout::ordne(const QRect& rechteck, bool setzen) const {
    const QRect innen = rechteck.marginsRemoved(contentsMargins());
    // Margins wider than the rectangle would leave a width of zero or less; 1 keeps the item
    // widths below positive.
    const int breite = std::max(innen.width(), 1);

    // Split into lines: an item joins the line when it fits, or when the line
    // is still empty. A flexible space does not start a line.
    struct Teil {
        QLayoutItem* teil;
        int breite;
    };
    std::vector<std::vector<Teil>> zeilen(1);
    int x = 0;
    for (QLayoutItem* teil : teile_) {
        if (!zaehlt(teil)) continue;
        std::vector<Teil>& zeile = zeilen.back();
        const int w = std::min(teil->sizeHint().width(), breite);
        if (istLuecke(teil) && zeile.empty()) continue;
        // With a width of 300, a gap of 8 and 200 already used, an item of 92 still fits (exactly
        // 300) and one of 93 wraps.
        if (!zeile.empty() && x + abstand_ + w > breite) {
            zeilen.emplace_back();
            x = 0;
            // The space that caused the break is dropped, and the new line stays empty for the
            // next item.
            if (istLuecke(teil)) continue;
        }
        std::vector<Teil>& ziel = zeilen.back();
        x += (ziel.empty() ? 0 : abstand_) + w;
        ziel.push_back({teil, w});
    }

    int y = innen.y();
    bool erste = true;
    for (std::vector<Teil>& zeile : zeilen) {
        // A flexible space at the end of a line has nothing to push.
        while (!zeile.empty() && istLuecke(zeile.back().teil)) zeile.pop_back();
        // Without countable items the one initial line is empty, and the result is just the
        // margins.
        if (zeile.empty()) continue;
        int belegt = 0, luecken = 0, hoehe = 0;
        for (const Teil& t : zeile) {
            belegt += t.breite;
            if (istLuecke(t.teil))
                ++luecken;
            else
                hoehe = std::max(hoehe, t.teil->sizeHint().height());
        }
        belegt += abstand_ * static_cast<int>(zeile.size() - 1);
        if (!erste) y += zeilenabstand_;
        erste = false;
        if (setzen) {
            // What the line leaves free goes to its flexible spaces.
            int frei = std::max(breite - belegt, 0);
            int xl = innen.x();
            for (const Teil& t : zeile) {
                int w = t.breite;
                if (istLuecke(t.teil) && luecken > 0) {
                    // Dividing what remains by the spaces still to come loses no point to
                    // rounding: 10 points over 3 spaces become 3, 3 and 4.
                    const int anteil = frei / luecken;
                    w += anteil;
                    frei -= anteil;
                    --luecken;
                }
                const int h = istLuecke(t.teil) ? 0 : std::min(t.teil->sizeHint().height(), hoehe);
                // Centres the item vertically: one of height 20 on a line of height 30 starts 5
                // points lower.
                t.teil->setGeometry(QRect(xl, y + (hoehe - h) / 2, w, h));
                xl += w + abstand_;
            }
        }
        // Advances in both modes, so the measured height matches the placed one.
        y += hoehe;
    }
    const QMargins r = contentsMargins();
    return y - innen.y() + r.top() + r.bottom();
}

}  // namespace kavoskop
