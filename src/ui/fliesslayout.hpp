#pragma once
// A row of controls that wraps: items go from left to right, and an item
// that would not fit on the line starts the next one. No item is made
// narrower than its size hint (a single item wider than the whole row gets
// the row's width). Flexible spaces take what is left on their line, so
// the items after them sit at the line's right end.
#include <QLayout>
#include <QList>

namespace kavoskop {

class Fliesslayout : public QLayout {
public:
    // `abstand`: between items on a line; `zeilenabstand`: between lines.
    Fliesslayout(QWidget* eltern, int abstand, int zeilenabstand);
    ~Fliesslayout() override;

    // A flexible space of at least `mindestens` points.
    void addLuecke(int mindestens = 0);

    void addItem(QLayoutItem* teil) override;
    QLayoutItem* itemAt(int i) const override;
    QLayoutItem* takeAt(int i) override;
    int count() const override { return static_cast<int>(teile_.size()); }

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int breite) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rechteck) override;

private:
    // Lays the items out in `rechteck` (only when `setzen`); returns the height used.
    int ordne(const QRect& rechteck, bool setzen) const;

    QList<QLayoutItem*> teile_;
    int abstand_;
    int zeilenabstand_;
};

}  // namespace kavoskop
