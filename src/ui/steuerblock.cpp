/*
 * Builds a control panel of three wrapping rows and keeps it in step with the model. Input runs
 * one way: a slider, button or check box calls a setter or command on the Modell, or an action
 * from Befehle runs. State runs back through folge, which reads the model and sets the controls
 * with their signals blocked or unheard, so showing a value does not write it. The constructor has
 * to build all three rows before its call of folge, because folge uses the widget pointers they
 * fill in. A later model change appears in the panel once folge has run again.
 */
#include "ui/steuerblock.hpp"

#include <algorithm>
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

#include "dicom/volumen.hpp"
#include "model/modell.hpp"
#include "ui/bausteine.hpp"
#include "ui/befehle.hpp"
#include "ui/fliesslayout.hpp"

namespace kavoskop {

namespace {

// Sliders count in integer steps; the brightness and contrast sliders run
// from -1 to 1 in steps of 1/1000, the gray-value sliders in whole values.
constexpr double reglerSchritte = 1000.0;

// Rounds to the nearest integer, halves away from zero: 0.5 gives 1, -2.5 gives -3. NaN and
// infinities give 0, and the clamp to ±2.0e9 keeps the cast inside a 32-bit int, whose limit is
// about 2.147e9.
int ganz(double wert) {
    if (!std::isfinite(wert)) return 0;
    return static_cast<int>(std::lround(std::clamp(wert, -2.0e9, 2.0e9)));
}

// The connection uses `eltern` as its context object, so `setzen` is no longer called once that
// widget is gone. valueChanged also fires when code moves the slider, so a slider built here must
// be set through `stelle` and `stelleBereich` after that.
QSlider* baueRegler(int breite, std::function<void(int)> setzen, QWidget* eltern) {
    auto* regler = new QSlider(Qt::Horizontal, eltern);
    regler->setFixedWidth(breite);
    regler->setTracking(true);  // acts while it is dragged
    QObject::connect(regler, &QSlider::valueChanged, eltern, std::move(setzen));
    return regler;
}

// Shows `wert` without sending it back to the model.
void stelle(QSlider* regler, int wert) {
    // Without the blocker, the rounded slider position would overwrite the finer model value: a
    // brightness of 0.1234 stands at step 123 and would come back as 0.123.
    const QSignalBlocker sperre(regler);
    regler->setValue(wert);
}

// A range whose upper end lies below its lower one collapses to a single value: 100 and 50 give
// 100 to 100. An unchanged range returns early. The blocker matters because setRange pulls the
// current value into the new range: 1500 in a new range of 0 to 1000 becomes 1000, and that would
// otherwise be sent to the model.
void stelleBereich(QSlider* regler, double lo, double hi) {
    const int min = ganz(lo), max = std::max(ganz(lo), ganz(hi));
    if (regler->minimum() == min && regler->maximum() == max) return;
    const QSignalBlocker sperre(regler);
    regler->setRange(min, max);
}

// A row that wraps when the window is too narrow for it.
Fliesslayout* reihe(QWidget* w, int abstand) { return new Fliesslayout(w, abstand, 8); }

// A gray value beside a slider: a whole number.
QString grauwert(double wert) { return QString::number(ganz(wert)); }

// "12,3 mm": the panel writes numbers with a decimal comma.
QString millimeter(float laenge) {
    // asprintf writes a point whatever the locale, so the replacement finds it on every system:
    // 12.34 becomes "12,3 mm".
    return QString::asprintf("%.1f mm", static_cast<double>(laenge)).replace(QLatin1Char('.'), QLatin1Char(','));
}

}  // namespace

Steuerblock::Steuerblock(Modell& modell, Befehle& befehle, QWidget* eltern)
    : QWidget(eltern), modell_(modell), befehle_(befehle) {
    // Gray 0.09 behind the rows.
    setAutoFillBackground(true);
    // Child widgets inherit this palette, which is how the Base colour reaches the check boxes and
    // sliders in the rows.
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
    // As high as its rows need at the current width (they wrap); the view
    // above takes the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    folge();
}

// The bool that clicked carries is dropped, since `befehl` takes no argument. With autoDefault
// off, the Enter key in a dialog does not pick this button as its default.
QPushButton* Steuerblock::knopf(const QString& text, const QString& tipp, std::function<void()> befehl) {
    auto* k = new QPushButton(text, this);
    k->setAutoDefault(false);
    k->setToolTip(tipp);
    connect(k, &QPushButton::clicked, this, std::move(befehl));
    return k;
}

// `setzen` receives the checked state that the click leaves behind. The button changes before the
// model answers; the next folge sets it to what the model really holds, so a change the model did
// not take over is undone on screen.
QPushButton* Steuerblock::schalter(const QString& text, const QString& tipp, std::function<void(bool)> setzen) {
    auto* k = new Modusknopf(text, this);
    k->setToolTip(tipp);
    // clicked, not toggled: showing the model's state must not write it back.
    connect(k, &QPushButton::clicked, this, std::move(setzen));
    return k;
}

QLabel* Steuerblock::beschriftung(const QString& text) { return new QLabel(text, this); }

// The width has room for a sign and seven digits; four times a 16-bit range, 4 × 65535 = 262140,
// needs six. It is measured once, in the font the label has when it is built.
QLabel* Steuerblock::wertanzeige(const QString& tipp) {
    auto* l = new QLabel(this);
    l->setToolTip(tipp);
    // As wide as the widest value (16-bit gray values, a window up to four
    // times the range), so the row does not move while a slider is dragged.
    l->setFixedWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-0000000")));
    return l;
}

QWidget* Steuerblock::baueReihe1() {
    // Held in a local variable because folge never hides this row as a whole, unlike reihe2_ and
    // reihe3_.
    auto* w = new QWidget(this);
    Fliesslayout* r = reihe(w, 14);
    // The lambdas below capture `m` by reference. As `m` is itself a reference, they refer to the
    // Modell and not to this local name, so they stay valid after the method returns for as long
    // as the Modell lives.
    Modell& m = modell_;

    r->addWidget(new AktionsKnopf(befehle_.ordnerOeffnen, w));
    r->addLuecke();

    kreuz_ = new QCheckBox(QStringLiteral("Fadenkreuz"), w);
    kreuz_->setToolTip(QStringLiteral("Das Fadenkreuz in den Ebenen zeigen oder ausblenden"));
    connect(kreuz_, &QCheckBox::clicked, this, [&m](bool an) { m.setzeKreuz(an); });
    r->addWidget(kreuz_);

    r->addWidget(beschriftung(QStringLiteral("Helligkeit")));
    helligkeit_ = baueRegler(130, [&m](int w1) { m.setzeHelligkeit(w1 / reglerSchritte); }, this);
    // The slider is already connected here, but its starting value 0 lies inside the new range, so
    // no valueChanged goes to the model. Step 250 stands for a brightness of 0.25.
    helligkeit_->setRange(-static_cast<int>(reglerSchritte), static_cast<int>(reglerSchritte));
    helligkeit_->setToolTip(QStringLiteral("Helligkeit: verschiebt das Grauwertfenster"));
    r->addWidget(helligkeit_);
    helligkeitWert_ = wertanzeige(QStringLiteral("Mitte des Grauwertfensters"));
    r->addWidget(helligkeitWert_);
    r->addWidget(beschriftung(QStringLiteral("Kontrast")));
    kontrast_ = baueRegler(130, [&m](int w1) { m.setzeKontrast(w1 / reglerSchritte); }, this);
    kontrast_->setRange(-static_cast<int>(reglerSchritte), static_cast<int>(reglerSchritte));
    kontrast_->setToolTip(QStringLiteral("Kontrast: macht das Grauwertfenster schmaler oder breiter"));
    r->addWidget(kontrast_);
    kontrastWert_ = wertanzeige(QStringLiteral("Breite des Grauwertfensters"));
    r->addWidget(kontrastWert_);
    // Changes the model alone; both sliders return to the middle when folge next reads it.
    r->addWidget(knopf(QStringLiteral("Zurücksetzen"), QStringLiteral("Helligkeit und Kontrast zurücksetzen"), [&m] {
        m.setzeHelligkeit(0);
        m.setzeKontrast(0);
    }));

    messen_ = schalter(QStringLiteral("Messen"),
                       QStringLiteral("Abstand messen: in einer Ebene zwei Punkte anklicken oder von Punkt zu Punkt ziehen"),
                       [&m](bool an) { m.setzeMessen(an); });
    r->addWidget(messen_);
    // Its place stays while it is hidden: switching "Messen" moves nothing.
    messText_ = new QLabel(w);
    // folge switches this label between the hint and a length, so the wider of the two texts sets
    // its fixed width.
    const QFontMetrics fm = messText_->fontMetrics();
    messText_->setFixedWidth(std::max(fm.horizontalAdvance(QStringLiteral("zwei Punkte in einer Schicht")),
                                      fm.horizontalAdvance(QStringLiteral("000,0 mm"))) + 4);
    r->addWidget(messText_);

    // Not built with `knopf`, since a click opens the menu and there is no command to connect.
    bildMenue_ = new QPushButton(QStringLiteral("Bild exportieren"), w);
    bildMenue_->setAutoDefault(false);
    bildMenue_->setToolTip(QStringLiteral("Die drei Ebenen oder die 3D-Ansicht als PNG-Bild speichern"));
    // setMenu does not take ownership, so the button is made the menu's parent and deletes it. The
    // actions still belong elsewhere; the entries follow their text and enabled state, which is
    // why folge does not touch them.
    auto* bild = new QMenu(bildMenue_);
    bild->addAction(befehle_.dreiEbenen);
    bild->addAction(befehle_.dreiD);
    bildMenue_->setMenu(bild);
    r->addWidget(bildMenue_);

    filmMenue_ = new QPushButton(QStringLiteral("Film exportieren"), w);
    filmMenue_->setAutoDefault(false);
    filmMenue_->setToolTip(
        QStringLiteral("Eine Fahrt durch die Schichten oder eine Drehung der 3D-Ansicht als MP4-Film speichern"));
    auto* film = new QMenu(filmMenue_);
    for (QAction* a : befehle_.fahrt) film->addAction(a);
    film->addAction(befehle_.drehung);
    filmMenue_->setMenu(film);
    r->addWidget(filmMenue_);
    return w;
}

QWidget* Steuerblock::baueReihe2() {
    reihe2_ = new QWidget(this);
    Fliesslayout* r = reihe(reihe2_, 14);
    Modell& m = modell_;

    r->addWidget(beschriftung(QStringLiteral("3D")));
    projektion_ = new Zweiteilung(QStringLiteral("Oberfläche"), QStringLiteral("Projektion"), reihe2_);
    projektion_->setzeTipps(QStringLiteral("Die 3D-Ansicht zeigt die Oberfläche ab der Schwelle"),
                            QStringLiteral("Die 3D-Ansicht zeigt den hellsten Wert entlang jedes Sehstrahls"));
    // `an` is true for the second half, here the projection, matching setzeZweites in folge.
    connect(projektion_, &Zweiteilung::gewaehlt, this, [&m](bool an) { m.setzeProjektion(an); });
    r->addWidget(projektion_);
    schwelleText_ = beschriftung(QStringLiteral("Schwelle"));
    r->addWidget(schwelleText_);
    // Keeps Qt's default range of 0 to 99 until folge sets the gray range of the volume; the same
    // holds for von_ and bis_.
    schwelle_ = baueRegler(170, [&m](int w1) { m.setzeSchwelle(w1); }, this);
    schwelle_->setToolTip(QStringLiteral("Grauwert, ab dem die 3D-Oberfläche beginnt"));
    r->addWidget(schwelle_);
    schwelleWert_ = wertanzeige(QStringLiteral("Schwelle als Grauwert"));
    r->addWidget(schwelleWert_);
    r->addLuecke(8);

    markieren_ = new QCheckBox(QStringLiteral("Markieren"), reihe2_);
    markieren_->setToolTip(QStringLiteral("Einen Grauwertbereich in den Ebenen und in 3D farbig markieren"));
    connect(markieren_, &QCheckBox::clicked, this, [&m](bool an) { m.setzeMarkieren(an); });
    r->addWidget(markieren_);
    r->addWidget(beschriftung(QStringLiteral("von")));
    von_ = baueRegler(150, [&m](int w1) { m.setzeSegLo(w1); }, this);
    von_->setToolTip(QStringLiteral("Untere Grenze des markierten Grauwertbereichs"));
    r->addWidget(von_);
    vonWert_ = wertanzeige(QStringLiteral("Untere Grenze als Grauwert"));
    r->addWidget(vonWert_);
    r->addWidget(beschriftung(QStringLiteral("bis")));
    bis_ = baueRegler(150, [&m](int w1) { m.setzeSegHi(w1); }, this);
    bis_->setToolTip(QStringLiteral("Obere Grenze des markierten Grauwertbereichs"));
    r->addWidget(bis_);
    bisWert_ = wertanzeige(QStringLiteral("Obere Grenze als Grauwert"));
    r->addWidget(bisWert_);
    gebietWaehlen_ = schalter(
        QStringLiteral("Gebiet per Klick wählen"),
        QStringLiteral("In eine Ebene klicken: das zusammenhängende Gebiet im markierten Bereich wird gewählt"),
        [&m](bool an) { m.setzeGebietWaehlen(an); });
    r->addWidget(gebietWaehlen_);
    gebietAufheben_ = knopf(QStringLiteral("Gebiet aufheben"), QStringLiteral("Das gewählte Gebiet verwerfen"),
                            [&m] { m.markierungLoeschen(); });
    r->addWidget(gebietAufheben_);
    alsStl_ = knopf(QStringLiteral("Als STL …"),
                    QStringLiteral("Den markierten Bereich oder das gewählte Gebiet als geschlossene STL-Fläche speichern"),
                    [&m] { m.stlExportieren(std::nullopt); });
    r->addWidget(alsStl_);
    return reihe2_;
}

QWidget* Steuerblock::baueReihe3() {
    reihe3_ = new QWidget(this);
    Fliesslayout* r = reihe(reihe3_, 12);
    Modell& m = modell_;

    // Built without text: folge names it, depending on whether a scan is loaded.
    scanLaden_ = knopf(QString(), QStringLiteral("Einen Intraoralscan (STL oder PLY) laden"), [&m] { m.waehleScan(); });
    r->addWidget(scanLaden_);

    // Without a scan: a line of help.
    ohneScan_ = new Hinweistext(reihe3_);
    ohneScan_->setzeText(QStringLiteral("Intraoralscan als STL oder PLY, um ihn auf das DVT einzupassen"));
    setzeTextfarbe(ohneScan_, sekundaerFarbe());
    r->addWidget(ohneScan_);

    // With a scan: showing, picking, fitting, writing.
    const auto mit = [&](QWidget* teil) {
        // Whatever goes through `mit` is shown and hidden with the scan by one loop in folge. A
        // control added straight to the layout would stay visible without a scan.
        mitScan_.push_back(teil);
        r->addWidget(teil);
    };
    scanZeigen_ = new QCheckBox(QStringLiteral("Scan zeigen"), reihe3_);
    scanZeigen_->setToolTip(QStringLiteral("Den eingepassten Scan in den Ebenen und in 3D zeigen"));
    connect(scanZeigen_, &QCheckBox::clicked, this, [&m](bool an) { m.setzeScanSichtbar(an); });
    mit(scanZeigen_);
    ansichtScan_ = new Zweiteilung(QStringLiteral("3D: DVT"), QStringLiteral("3D: Scan"), reihe3_);
    ansichtScan_->setzeTipps(QStringLiteral("Die 3D-Ansicht zeigt das DVT, mit dem eingepassten Scan"),
                             QStringLiteral("Die 3D-Ansicht zeigt den Scan allein, zum Setzen der Scanpunkte"));
    connect(ansichtScan_, &Zweiteilung::gewaehlt, this, [&m](bool an) { m.setzeAnsichtScan(an); });
    mit(ansichtScan_);
    punkteSetzen_ = schalter(
        QStringLiteral("Punkte setzen"),
        QStringLiteral("Punktpaare setzen: eine Stelle am Scan (3D: Scan) und dieselbe Stelle in einer Ebene anklicken"),
        [&m](bool an) { m.setzePunkteSetzen(an); });
    mit(punkteSetzen_);
    punkteZahl_ = new QLabel(reihe3_);
    setzeTextfarbe(punkteZahl_, sekundaerFarbe());
    mit(punkteZahl_);
    punkteLoeschen_ = knopf(QStringLiteral("Punkte löschen"), QStringLiteral("Alle gesetzten Punkte löschen"),
                            [&m] { m.punkteLoeschen(); });
    mit(punkteLoeschen_);
    einpassen_ = knopf(QStringLiteral("Einpassen"),
                       QStringLiteral("Den Scan aus mindestens drei Punktpaaren auf das DVT setzen"),
                       [&m] { m.einpassen(); });
    mit(einpassen_);
    feinEinpassen_ = knopf(QStringLiteral("Fein einpassen"),
                           QStringLiteral("Den eingepassten Scan fein an die Knochenoberfläche anpassen"),
                           [&m] { m.feinEinpassen(); });
    mit(feinEinpassen_);
    nachjustieren_ = schalter(
        QStringLiteral("Nachjustieren"),
        QStringLiteral("Den Scan von Hand verschieben (in einer Ebene ziehen, Pfeiltasten) oder drehen (Strg + ziehen)"),
        [&m](bool an) { m.setzeNachjustieren(an); });
    mit(nachjustieren_);
    zurueck_ = knopf(QStringLiteral("Zurück"), QStringLiteral("Die letzte Einpassung oder Verschiebung zurücknehmen"),
                     [&m] { m.rueckgaengig(); });
    mit(zurueck_);
    abweichung_ = new Hinweistext(reihe3_);
    setzeTextfarbe(abweichung_, sekundaerFarbe());
    mit(abweichung_);
    r->addLuecke(8);
    scanAlsStl_ = knopf(QStringLiteral("Scan als STL …"),
                        QStringLiteral("Den eingepassten Scan in den Koordinaten des DVT als STL-Datei speichern"),
                        [&m] { m.scanExportieren(std::nullopt); });
    mit(scanAlsStl_);
    return reihe3_;
}

// Can be repeated at any time, as it takes everything from the model and keeps no state of its
// own. The enabled states set further down still hold while a job has the whole panel disabled: Qt
// remembers them per widget and they take effect when the panel is enabled again.
void Steuerblock::folge() {
    const Modell& m = modell_;
    const bool metal = m.metal();
    // Disabled as a whole while a job runs.
    setEnabled(!m.arbeit());

    // Row 1
    kreuz_->setChecked(m.kreuz());
    stelle(helligkeit_, ganz(m.helligkeit() * reglerSchritte));
    stelle(kontrast_, ganz(m.kontrast() * reglerSchritte));
    // The labels show centre and width of the window: -500 to 1500 gives 500 and 2000.
    const auto [lo, hi] = m.fenster();
    helligkeitWert_->setText(grauwert((lo + hi) / 2));
    kontrastWert_->setText(grauwert(hi - lo));
    messen_->setVisible(metal);
    messen_->setChecked(m.messen());
    // The label keeps its place while hidden just when `metal` is set. Otherwise messen_ is hidden
    // too, and the row should not hold a gap for it.
    QSizePolicy platz = messText_->sizePolicy();
    platz.setRetainSizeWhenHidden(metal);
    messText_->setSizePolicy(platz);
    messText_->setVisible(metal && m.messen());
    // A measurement that has no length yet is treated like none: the hint appears in the secondary
    // colour.
    const std::optional<float> laenge = m.messung() ? m.messung()->laenge() : std::nullopt;
    messText_->setText(laenge ? millimeter(*laenge) : QStringLiteral("zwei Punkte in einer Schicht"));
    setzeTextfarbe(messText_, laenge ? primaerFarbe() : sekundaerFarbe());

    // Row 2
    reihe2_->setVisible(metal);
    // Without a volume the gray sliders get the stand-by range 0 to 1.
    const double wertMin = m.vol() ? m.vol()->wertMin : 0;
    const double wertMax = m.vol() ? m.vol()->wertMax : 1;
    // Must come before the values are set below, because a slider clamps to its current range:
    // with 0 to 1 still in place, a threshold of 700 would end up at 1.
    for (QSlider* regler : {schwelle_, von_, bis_}) stelleBereich(regler, wertMin, wertMax);
    projektion_->setzeZweites(m.projektion());
    // The threshold is locked while the projection or the marking is on; its value stays visible.
    const bool schwelleAus = m.projektion() || m.markieren();
    setzeTextfarbe(schwelleText_, schwelleAus ? sekundaerFarbe() : primaerFarbe());
    schwelle_->setEnabled(!schwelleAus);
    stelle(schwelle_, ganz(m.schwelle()));
    // Taken from the model, not from the slider, so a threshold outside the slider's range is
    // still shown in full.
    schwelleWert_->setText(grauwert(m.schwelle()));
    schwelleWert_->setEnabled(!schwelleAus);
    markieren_->setChecked(m.markieren());
    stelle(von_, ganz(m.segLo()));
    stelle(bis_, ganz(m.segHi()));
    vonWert_->setText(grauwert(m.segLo()));
    bisWert_->setText(grauwert(m.segHi()));
    // The list type is spelled out because the elements are pointers to different widget classes.
    for (QWidget* w : std::initializer_list<QWidget*>{von_, vonWert_, bis_, bisWert_, gebietWaehlen_, alsStl_})
        w->setEnabled(m.markieren());
    gebietWaehlen_->setChecked(m.gebietWaehlen());
    // Depends on a region being there and not on the marking, so a region can be dropped with the
    // marking switched off.
    gebietAufheben_->setEnabled(m.gebiet());

    // Row 3
    reihe3_->setVisible(metal);
    const bool scan = m.scan() != nullptr;
    scanLaden_->setText(scan ? QStringLiteral("Anderer Scan …") : QStringLiteral("Scan laden …"));
    ohneScan_->setVisible(!scan);
    const bool eingepasst = m.eingepasst();
    scanZeigen_->setChecked(m.scanSichtbar());
    scanZeigen_->setEnabled(eingepasst);
    ansichtScan_->setzeZweites(m.ansichtScan());
    punkteSetzen_->setChecked(m.punkteSetzen());
    const auto nScan = m.punkteScan().size(), nDvt = m.punkteDVT().size();
    punkteZahl_->setText(QStringLiteral("Scan %1 · DVT %2").arg(nScan).arg(nDvt));
    punkteLoeschen_->setEnabled(nScan > 0 || nDvt > 0);
    // Each list needs three points, but equal counts are not required here: 5 and 3 enable the
    // button, 2 and 8 do not.
    einpassen_->setEnabled(nScan >= 3 && nDvt >= 3);
    feinEinpassen_->setEnabled(eingepasst);
    nachjustieren_->setChecked(m.nachjustieren());
    nachjustieren_->setEnabled(eingepasst);
    zurueck_->setEnabled(m.kannZurueck());
    abweichung_->setzeText(m.abweichung().value_or(QString()));
    // The deviation text needs a value as well as a scan; the other parts need just the scan.
    // Inside a hidden reihe3_ these calls show nothing yet, but they count once the row appears.
    for (QWidget* teil : mitScan_) teil->setVisible(scan && (teil != abweichung_ || m.abweichung().has_value()));
    scanAlsStl_->setEnabled(eingepasst);
}

}  // namespace kavoskop
