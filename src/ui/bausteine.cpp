/*
 * Implements the panel's small widgets on top of Qt's own buttons and labels. The buttons take
 * their state from outside, from a QAction, a checked flag or an exclusive group, and restyle
 * themselves when it changes. Signals that fire only on user clicks are kept apart from those that
 * also fire on program changes, which prevents feedback loops. The hint label and the busy ring
 * derive what they show from a stored full text and a step counter.
 */
#include "ui/bausteine.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

namespace kavoskop {

void setzeTextfarbe(QWidget* w, const QColor& farbe) {
    QPalette p = w->palette();
    // Called on every model change: only a real change repaints.
    if (p.color(QPalette::Active, QPalette::WindowText) == farbe &&
        p.color(QPalette::Inactive, QPalette::WindowText) == farbe)
        return;
    // The Disabled group is left alone, so a disabled label is not drawn in `farbe`.
    p.setColor(QPalette::Active, QPalette::WindowText, farbe);
    p.setColor(QPalette::Inactive, QPalette::WindowText, farbe);
    w->setPalette(p);
}

// The action is not owned. A click first flips the button itself, then triggers the action; the
// action's `changed` signal brings both back into step through `folge`.
AktionsKnopf::AktionsKnopf(QAction* aktion, QWidget* eltern) : QPushButton(eltern), aktion_(aktion) {
    folge();
    connect(aktion_, &QAction::changed, this, [this] { folge(); });
    // clicked, not toggled: the checked state comes back through the action.
    connect(this, &QPushButton::clicked, aktion_, [this] { aktion_->trigger(); });
}

void AktionsKnopf::folge() {
    setText(aktion_->text());
    setToolTip(aktion_->toolTip());
    setEnabled(aktion_->isEnabled());
    // Must come before setChecked, which Qt ignores on a button that is not checkable.
    setCheckable(aktion_->isCheckable());
    setChecked(aktion_->isChecked());
}

Modusknopf::Modusknopf(const QString& text, QWidget* eltern) : QPushButton(text, eltern) {
    setCheckable(true);
    setAutoDefault(false);
    // `toggled` also fires for setChecked from code, which `clicked` would not.
    connect(this, &QPushButton::toggled, this, [this] { faerbe(); });
}

void Modusknopf::faerbe() {
    // Off: the parent's palette, inherited as every other button's. On: the
    // parent's with the accent.
    QPalette p;
    if (isChecked()) {
        // Starts from the parent's palette because the button's own may already carry the accent
        // from an earlier call. Switched off, the default-constructed palette sets no colours, so
        // inheritance takes over again.
        p = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
        const QColor akzent = p.color(QPalette::Active, QPalette::Highlight);
        const QColor text = p.color(QPalette::Active, QPalette::HighlightedText);
        for (const auto gruppe : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(gruppe, QPalette::Button, akzent);
            p.setColor(gruppe, QPalette::ButtonText, text);
        }
        // Greyed during a job, but still recognisably on.
        p.setColor(QPalette::Disabled, QPalette::Button, akzent.darker(170));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, text.darker(140));
    }
    // setPalette delivers a PaletteChange to `changeEvent` before it returns; the flag keeps that
    // from calling `faerbe` again without end.
    faerbt_ = true;
    setPalette(p);
    faerbt_ = false;
}

void Modusknopf::changeEvent(QEvent* ereignis) {
    QPushButton::changeEvent(ereignis);
    // A parent's new palette reaches the button: colour it again from that.
    if (ereignis->type() == QEvent::ParentChange ||
        (ereignis->type() == QEvent::PaletteChange && !faerbt_ && isChecked()))
        faerbe();
}

Hinweistext::Hinweistext(QWidget* eltern) : QLabel(eltern) {
    // Markup in a hint is shown literally instead of being interpreted.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// `text_` holds the full text, while QLabel's own text is the possibly shortened one. The layout
// must be told because `sizeHint` depends on `text_`, and `kuerze` runs at once because the new
// text may not lead to a resize.
void Hinweistext::setzeText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    kuerze();
}

QSize Hinweistext::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    // At exactly this width `kuerze` subtracts 2 of the 6 spare pixels, which leaves the text 4
    // more than it needs, so it stays whole.
    const QMargins r = contentsMargins();
    // A little slack: eliding measures with the layout's rounding.
    return {fm.horizontalAdvance(text_) + r.left() + r.right() + 6, fm.height() + r.top() + r.bottom()};
}

QSize Hinweistext::minimumSizeHint() const {
    const QSize ganz = sizeHint();
    // Lets a layout squeeze the label down to six ellipses' width; a text shorter than that keeps
    // its full width as the minimum.
    return {std::min(ganz.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) * 6), ganz.height()};
}

void Hinweistext::resizeEvent(QResizeEvent* ereignis) {
    QLabel::resizeEvent(ereignis);
    kuerze();
}

void Hinweistext::kuerze() {
    const QMargins r = contentsMargins();
    const int platz = width() - r.left() - r.right() - 2;
    // Always cut from `text_`, not from the shown text, so widening the label brings the lost
    // words back. The room can be negative in a very narrow label, hence the lower bound of 0.
    const QString gezeigt = fontMetrics().elidedText(text_, Qt::ElideRight, std::max(platz, 0));
    if (QLabel::text() != gezeigt) setText(gezeigt);
    setToolTip(gezeigt == text_ ? QString() : text_);
}

Verweis::Verweis(const QString& text, QWidget* eltern) : QPushButton(text, eltern) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // Reachable with the Tab key, but a mouse click does not move the focus here.
    setFocusPolicy(Qt::TabFocus);
    setAutoDefault(false);
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, p.color(QPalette::Link));
    setPalette(p);
    setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; text-decoration: none; }"
                                 "QPushButton:hover { text-decoration: underline; }"));
}

// The exclusive group keeps one half checked: checking one unchecks the other, and a click on the
// chosen half leaves it chosen. Such a click still emits `gewaehlt`, so receivers must cope with a
// repeated value.
Zweiteilung::Zweiteilung(const QString& erstes, const QString& zweites, QWidget* eltern)
    : QWidget(eltern), erstes_(new QPushButton(erstes, this)), zweites_(new QPushButton(zweites, this)) {
    auto* reihe = new QHBoxLayout(this);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->setSpacing(0);
    auto* gruppe = new QButtonGroup(this);
    gruppe->setExclusive(true);
    for (QPushButton* k : {erstes_, zweites_}) {
        k->setCheckable(true);
        k->setAutoDefault(false);
        gruppe->addButton(k);
        reihe->addWidget(k);
    }
    // Joined like one control: the inner corners meet. The chosen half is
    // filled with the accent colour, as a working mode that is on.
    const QPalette farben = QApplication::palette(this);
    // The colours are read once here; a later palette change does not reach these style sheets.
    const QString gewaehltStil =
        QStringLiteral(" QPushButton:checked { background: %1; color: %2; border-color: %1; }")
            .arg(farben.color(QPalette::Highlight).name(), farben.color(QPalette::HighlightedText).name());
    erstes_->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #555; border-top-left-radius: 5px; border-bottom-left-radius: 5px;"
        " padding: 3px 10px; background: #303034; }") + gewaehltStil +
        QStringLiteral(" QPushButton:disabled { color: #777; }"));
    // Without a left border, the seam is drawn only once, by the first half.
    zweites_->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #555; border-left: none; border-top-right-radius: 5px;"
        " border-bottom-right-radius: 5px; padding: 3px 10px; background: #303034; }") + gewaehltStil +
        QStringLiteral(" QPushButton:disabled { color: #777; }"));
    erstes_->setChecked(true);
    connect(erstes_, &QPushButton::clicked, this, [this] { emit gewaehlt(false); });
    connect(zweites_, &QPushButton::clicked, this, [this] { emit gewaehlt(true); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The group unchecks the other half. setChecked emits `toggled` but not `clicked`, so `gewaehlt`
// stays silent.
void Zweiteilung::setzeZweites(bool zweites) { (zweites ? zweites_ : erstes_)->setChecked(true); }

bool Zweiteilung::zweites() const { return zweites_->isChecked(); }

void Zweiteilung::setzeTipps(const QString& erstes, const QString& zweites) {
    erstes_->setToolTip(erstes);
    zweites_->setToolTip(zweites);
}

Drehrad::Drehrad(QWidget* eltern) : QWidget(eltern), takt_(new QTimer(this)) {
    // Twelve steps of 80 ms make one turn in 0.96 s. The timer is only prepared here; `showEvent`
    // starts it.
    takt_->setInterval(80);
    connect(takt_, &QTimer::timeout, this, [this] {
        schritt_ = (schritt_ + 1) % 12;
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Drehrad::paintEvent(QPaintEvent*) {
    QPainter maler(this);
    maler.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre so that each stroke is the same line, turned by a multiple of
    // 30 degrees.
    maler.translate(width() / 2.0, height() / 2.0);
    const double r = std::min(width(), height()) / 2.0;
    for (int i = 0; i < 12; ++i) {
        // The newest stroke is brightest; the others fade behind it.
        const int alter = (schritt_ - i + 12) % 12;
        QColor farbe = Qt::white;
        // With `schritt_` 2, stroke 11 has age 3 and an alpha of about 0.77. Dividing by 13 leaves
        // the oldest stroke, age 11, faintly visible at about 0.15.
        farbe.setAlphaF(static_cast<float>(1.0 - alter / 13.0));
        maler.setPen(QPen(farbe, r / 4.5, Qt::SolidLine, Qt::RoundCap));
        // Without save and restore the rotations would add up from stroke to stroke.
        maler.save();
        maler.rotate(i * 30.0);
        maler.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.9));
        maler.restore();
    }
}

void Drehrad::showEvent(QShowEvent*) { takt_->start(); }

// A hidden ring causes no timer wakeups; `schritt_` is kept, so it resumes where it stopped.
void Drehrad::hideEvent(QHideEvent*) { takt_->stop(); }

}  // namespace kavoskop
