#include "ui/steuerblock.hpp"

#include <cmath>
#include <functional>
#include <optional>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "model/modell.hpp"
#include "ui/bausteine.hpp"
#include "ui/befehle.hpp"

namespace kavoskop {

namespace {

// Sliders count in integer steps; the brightness and contrast sliders run
// from -1 to 1 in steps of 1/1000, the gray-value sliders in whole values.
constexpr double reglerSchritte = 1000.0;

int ganz(double wert) {
    if (!std::isfinite(wert)) return 0;
    return static_cast<int>(std::lround(std::clamp(wert, -2.0e9, 2.0e9)));
}

QSlider* baueRegler(int breite, std::function<void(int)> setzen, QWidget* eltern) {
    auto* regler = new QSlider(Qt::Horizontal, eltern);
    regler->setFixedWidth(breite);
    regler->setTracking(true);  // acts while it is dragged
    QObject::connect(regler, &QSlider::valueChanged, eltern, std::move(setzen));
    return regler;
}

// Shows `wert` without sending it back to the model.
void stelle(QSlider* regler, int wert) {
    const QSignalBlocker sperre(regler);
    regler->setValue(wert);
}

void stelleBereich(QSlider* regler, double lo, double hi) {
    const int min = ganz(lo), max = std::max(ganz(lo), ganz(hi));
    if (regler->minimum() == min && regler->maximum() == max) return;
    const QSignalBlocker sperre(regler);
    regler->setRange(min, max);
}

QHBoxLayout* reihe(QWidget* w, int abstand) {
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(abstand);
    return r;
}

// A flexible space of at least `mindestens` points.
void luecke(QHBoxLayout* r, int mindestens) {
    r->addSpacerItem(new QSpacerItem(mindestens, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
}

// "12,3 mm": the panel writes numbers with a decimal comma.
QString millimeter(float laenge) {
    return QString::asprintf("%.1f mm", static_cast<double>(laenge)).replace(QLatin1Char('.'), QLatin1Char(','));
}

}  // namespace

Steuerblock::Steuerblock(Modell& modell, Befehle& befehle, QWidget* eltern)
    : QWidget(eltern), modell_(modell), befehle_(befehle) {
    // Gray 0.09 behind the rows.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgbF(0.09f, 0.09f, 0.09f));
    // Check boxes and slider grooves stand out from the gray.
    p.setColor(QPalette::Base, QColor(58, 58, 62));
    setPalette(p);

    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(18, 12, 18, 12);
    spalte->setSpacing(10);
    spalte->addWidget(baueReihe1());
    spalte->addWidget(baueReihe2());
    spalte->addWidget(baueReihe3());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    folge();
}

QPushButton* Steuerblock::knopf(const QString& text, std::function<void()> befehl) {
    auto* k = new QPushButton(text, this);
    k->setAutoDefault(false);
    connect(k, &QPushButton::clicked, this, std::move(befehl));
    return k;
}

QPushButton* Steuerblock::schalter(const QString& text, std::function<void(bool)> setzen) {
    auto* k = new QPushButton(text, this);
    k->setCheckable(true);
    k->setAutoDefault(false);
    // clicked, not toggled: showing the model's state must not write it back.
    connect(k, &QPushButton::clicked, this, std::move(setzen));
    return k;
}

QLabel* Steuerblock::beschriftung(const QString& text) { return new QLabel(text, this); }

QWidget* Steuerblock::baueReihe1() {
    auto* w = new QWidget(this);
    QHBoxLayout* r = reihe(w, 14);
    Modell& m = modell_;

    r->addWidget(new AktionsKnopf(befehle_.ordnerOeffnen, w));
    r->addStretch(1);

    kreuz_ = new QCheckBox(QStringLiteral("Fadenkreuz"), w);
    connect(kreuz_, &QCheckBox::clicked, this, [&m](bool an) { m.setzeKreuz(an); });
    r->addWidget(kreuz_);

    r->addWidget(beschriftung(QStringLiteral("Helligkeit")));
    helligkeit_ = baueRegler(130, [&m](int w1) { m.setzeHelligkeit(w1 / reglerSchritte); }, this);
    helligkeit_->setRange(-static_cast<int>(reglerSchritte), static_cast<int>(reglerSchritte));
    r->addWidget(helligkeit_);
    r->addWidget(beschriftung(QStringLiteral("Kontrast")));
    kontrast_ = baueRegler(130, [&m](int w1) { m.setzeKontrast(w1 / reglerSchritte); }, this);
    kontrast_->setRange(-static_cast<int>(reglerSchritte), static_cast<int>(reglerSchritte));
    r->addWidget(kontrast_);
    r->addWidget(knopf(QStringLiteral("Zurücksetzen"), [&m] {
        m.setzeHelligkeit(0);
        m.setzeKontrast(0);
    }));

    messen_ = schalter(QStringLiteral("Messen"), [&m](bool an) { m.setzeMessen(an); });
    r->addWidget(messen_);
    messText_ = new QLabel(w);
    r->addWidget(messText_);

    bildMenue_ = new QPushButton(QStringLiteral("Bild exportieren"), w);
    bildMenue_->setAutoDefault(false);
    auto* bild = new QMenu(bildMenue_);
    bild->addAction(befehle_.dreiEbenen);
    bild->addAction(befehle_.dreiD);
    bildMenue_->setMenu(bild);
    r->addWidget(bildMenue_);

    filmMenue_ = new QPushButton(QStringLiteral("Film exportieren"), w);
    filmMenue_->setAutoDefault(false);
    auto* film = new QMenu(filmMenue_);
    for (QAction* a : befehle_.fahrt) film->addAction(a);
    film->addAction(befehle_.drehung);
    filmMenue_->setMenu(film);
    r->addWidget(filmMenue_);
    return w;
}

QWidget* Steuerblock::baueReihe2() {
    reihe2_ = new QWidget(this);
    QHBoxLayout* r = reihe(reihe2_, 14);
    Modell& m = modell_;

    r->addWidget(beschriftung(QStringLiteral("3D")));
    projektion_ = new Zweiteilung(QStringLiteral("Oberfläche"), QStringLiteral("Projektion"), reihe2_);
    connect(projektion_, &Zweiteilung::gewaehlt, this, [&m](bool an) { m.setzeProjektion(an); });
    r->addWidget(projektion_);
    schwelleText_ = beschriftung(QStringLiteral("Schwelle"));
    r->addWidget(schwelleText_);
    schwelle_ = baueRegler(170, [&m](int w1) { m.setzeSchwelle(w1); }, this);
    r->addWidget(schwelle_);
    luecke(r, 8);

    markieren_ = new QCheckBox(QStringLiteral("Markieren"), reihe2_);
    connect(markieren_, &QCheckBox::clicked, this, [&m](bool an) { m.setzeMarkieren(an); });
    r->addWidget(markieren_);
    r->addWidget(beschriftung(QStringLiteral("von")));
    von_ = baueRegler(150, [&m](int w1) { m.setzeSegLo(w1); }, this);
    r->addWidget(von_);
    r->addWidget(beschriftung(QStringLiteral("bis")));
    bis_ = baueRegler(150, [&m](int w1) { m.setzeSegHi(w1); }, this);
    r->addWidget(bis_);
    gebietWaehlen_ = schalter(QStringLiteral("Gebiet per Klick wählen"), [&m](bool an) { m.setzeGebietWaehlen(an); });
    r->addWidget(gebietWaehlen_);
    gebietAufheben_ = knopf(QStringLiteral("Gebiet aufheben"), [&m] { m.markierungLoeschen(); });
    r->addWidget(gebietAufheben_);
    alsStl_ = knopf(QStringLiteral("Als STL …"), [&m] { m.stlExportieren(std::nullopt); });
    r->addWidget(alsStl_);
    return reihe2_;
}

QWidget* Steuerblock::baueReihe3() {
    reihe3_ = new QWidget(this);
    QHBoxLayout* r = reihe(reihe3_, 12);
    Modell& m = modell_;

    scanLaden_ = knopf(QString(), [&m] { m.waehleScan(); });
    r->addWidget(scanLaden_);

    // Without a scan: a line of help.
    ohneScan_ = new QWidget(reihe3_);
    QHBoxLayout* ohne = reihe(ohneScan_, 12);
    auto* hilfe = new QLabel(QStringLiteral("Intraoralscan als STL oder PLY, um ihn auf das DVT einzupassen"), ohneScan_);
    setzeTextfarbe(hilfe, sekundaerFarbe());
    ohne->addWidget(hilfe);
    ohne->addStretch(1);
    r->addWidget(ohneScan_, 1);

    // With a scan: showing, picking, fitting, writing.
    mitScan_ = new QWidget(reihe3_);
    QHBoxLayout* mit = reihe(mitScan_, 12);
    scanZeigen_ = new QCheckBox(QStringLiteral("Scan zeigen"), mitScan_);
    connect(scanZeigen_, &QCheckBox::clicked, this, [&m](bool an) { m.setzeScanSichtbar(an); });
    mit->addWidget(scanZeigen_);
    ansichtScan_ = new Zweiteilung(QStringLiteral("3D: DVT"), QStringLiteral("3D: Scan"), mitScan_);
    connect(ansichtScan_, &Zweiteilung::gewaehlt, this, [&m](bool an) { m.setzeAnsichtScan(an); });
    mit->addWidget(ansichtScan_);
    punkteSetzen_ = schalter(QStringLiteral("Punkte setzen"), [&m](bool an) { m.setzePunkteSetzen(an); });
    mit->addWidget(punkteSetzen_);
    punkteZahl_ = new QLabel(mitScan_);
    setzeTextfarbe(punkteZahl_, sekundaerFarbe());
    mit->addWidget(punkteZahl_);
    punkteLoeschen_ = knopf(QStringLiteral("Punkte löschen"), [&m] { m.punkteLoeschen(); });
    mit->addWidget(punkteLoeschen_);
    einpassen_ = knopf(QStringLiteral("Einpassen"), [&m] { m.einpassen(); });
    mit->addWidget(einpassen_);
    feinEinpassen_ = knopf(QStringLiteral("Fein einpassen"), [&m] { m.feinEinpassen(); });
    mit->addWidget(feinEinpassen_);
    nachjustieren_ = schalter(QStringLiteral("Nachjustieren"), [&m](bool an) { m.setzeNachjustieren(an); });
    mit->addWidget(nachjustieren_);
    zurueck_ = knopf(QStringLiteral("Zurück"), [&m] { m.rueckgaengig(); });
    mit->addWidget(zurueck_);
    abweichung_ = new QLabel(mitScan_);
    setzeTextfarbe(abweichung_, sekundaerFarbe());
    mit->addWidget(abweichung_);
    luecke(mit, 8);
    scanAlsStl_ = knopf(QStringLiteral("Scan als STL …"), [&m] { m.scanExportieren(std::nullopt); });
    mit->addWidget(scanAlsStl_);
    r->addWidget(mitScan_, 1);
    return reihe3_;
}

void Steuerblock::folge() {
    const Modell& m = modell_;
    const bool metal = m.metal();
    // Disabled as a whole while a job runs.
    setEnabled(!m.arbeit());

    // Row 1
    kreuz_->setChecked(m.kreuz());
    stelle(helligkeit_, ganz(m.helligkeit() * reglerSchritte));
    stelle(kontrast_, ganz(m.kontrast() * reglerSchritte));
    messen_->setVisible(metal);
    messen_->setChecked(m.messen());
    messText_->setVisible(metal && m.messen());
    const std::optional<float> laenge = m.messung() ? m.messung()->laenge() : std::nullopt;
    messText_->setText(laenge ? millimeter(*laenge) : QStringLiteral("zwei Punkte in einer Schicht"));
    setzeTextfarbe(messText_, laenge ? primaerFarbe() : sekundaerFarbe());

    // Row 2
    reihe2_->setVisible(metal);
    const double wertMin = m.vol() ? m.vol()->wertMin : 0;
    const double wertMax = m.vol() ? m.vol()->wertMax : 1;
    for (QSlider* regler : {schwelle_, von_, bis_}) stelleBereich(regler, wertMin, wertMax);
    projektion_->setzeZweites(m.projektion());
    const bool schwelleAus = m.projektion() || m.markieren();
    setzeTextfarbe(schwelleText_, schwelleAus ? sekundaerFarbe() : primaerFarbe());
    schwelle_->setEnabled(!schwelleAus);
    stelle(schwelle_, ganz(m.schwelle()));
    markieren_->setChecked(m.markieren());
    stelle(von_, ganz(m.segLo()));
    stelle(bis_, ganz(m.segHi()));
    for (QWidget* w : std::initializer_list<QWidget*>{von_, bis_, gebietWaehlen_, alsStl_}) w->setEnabled(m.markieren());
    gebietWaehlen_->setChecked(m.gebietWaehlen());
    gebietAufheben_->setEnabled(m.gebiet());

    // Row 3
    reihe3_->setVisible(metal);
    const bool scan = m.scan() != nullptr;
    scanLaden_->setText(scan ? QStringLiteral("Anderer Scan …") : QStringLiteral("Scan laden …"));
    ohneScan_->setVisible(!scan);
    mitScan_->setVisible(scan);
    const bool eingepasst = m.eingepasst();
    scanZeigen_->setChecked(m.scanSichtbar());
    scanZeigen_->setEnabled(eingepasst);
    ansichtScan_->setzeZweites(m.ansichtScan());
    punkteSetzen_->setChecked(m.punkteSetzen());
    const auto nScan = m.punkteScan().size(), nDvt = m.punkteDVT().size();
    punkteZahl_->setText(QStringLiteral("Scan %1 · DVT %2").arg(nScan).arg(nDvt));
    punkteLoeschen_->setEnabled(nScan > 0 || nDvt > 0);
    einpassen_->setEnabled(nScan >= 3 && nDvt >= 3);
    feinEinpassen_->setEnabled(eingepasst);
    nachjustieren_->setChecked(m.nachjustieren());
    nachjustieren_->setEnabled(eingepasst);
    zurueck_->setEnabled(m.kannZurueck());
    abweichung_->setVisible(m.abweichung().has_value());
    abweichung_->setText(m.abweichung().value_or(QString()));
    scanAlsStl_->setEnabled(eingepasst);
}

}  // namespace kavoskop
