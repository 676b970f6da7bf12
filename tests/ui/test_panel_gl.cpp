// The control panel with the GPU renderer (llvmpipe under xvfb-run), on the
// small synthetic sample: rows 2 and 3 over a table of model states, the
// buttons that ask for files, and screenshots of the window for review.
#include <functional>
#include <map>
#include <optional>

#include <QCheckBox>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include "testhilfen.hpp"
#include "beispiel.hpp"
#include "export/png.hpp"
#include "finde.hpp"
#include "programmfenster.hpp"
#include "serie.hpp"
#include "speichern_pruefen.hpp"
#include "ui/ansicht.hpp"
#include "ui/dateidialog.hpp"
#include "ui/steuerblock.hpp"
#include "ui/bausteine.hpp"
#include "warte_auf_arbeit.hpp"

namespace kavoskop {
namespace {

namespace fs = std::filesystem;
using namespace test;

// What a control should look like: shown or not, and if shown, enabled and
// (for toggles) checked as given.
struct Soll {
    // With the text alone, only the presence of the control is checked. {"Messen", true, true,
    // false} asks for a control that is shown, enabled and not checked. With g = false the two
    // last values play no part, because pruefe stops at the missing control.
    Soll(QString t, bool g = true, std::optional<bool> a = {}, std::optional<bool> ein = {})
        : text(std::move(t)), gezeigt(g), aktiv(a), an(ein) {}
    QString text;
    bool gezeigt;
    // Empty means not compared, so a table row can name just the properties its step is about. The
    // same goes for an.
    std::optional<bool> aktiv;
    std::optional<bool> an;
};

// A label or a button with that text, or the slider after a label written
// as "Regler:Schwelle".
QWidget* finde(QWidget* w, const QString& text) {
    // A slider carries no text of its own, so it is looked up through its label. mid(7) drops the
    // seven characters of "Regler:", which turns "Regler:von" into "von".
    if (text.startsWith("Regler:")) return regler(w, text.mid(7));
    // Buttons win over labels when both bear the text. A null result is what pruefe takes as "not
    // shown".
    if (QAbstractButton* k = knopf(w, text)) return k;
    return textFeld(w, text);
}

// Compares the window with one row of expectations. A failed ASSERT leaves this function only: the
// remaining entries of the row are skipped, while the calling test goes on with its next step.
void pruefe(QWidget* w, const std::vector<Soll>& soll) {
    for (const Soll& s : soll) {
        SCOPED_TRACE(s.text.toStdString());
        QWidget* gefunden = finde(w, s.text);
        // Checks both directions: a control that should be there and is missing fails, and so does
        // one that should be gone and is found.
        ASSERT_EQ(gefunden != nullptr, s.gezeigt);
        if (!gefunden) continue;
        if (s.aktiv) {
            EXPECT_EQ(gefunden->isEnabled(), *s.aktiv);
        }
        if (s.an) {
            // Only buttons have a checked state, so an expectation for an on a label or slider
            // fails here instead of passing unnoticed.
            auto* k = qobject_cast<QAbstractButton*>(gefunden);
            ASSERT_TRUE(k);
            EXPECT_EQ(k->isChecked(), *s.an);
        }
    }
}

// Reads the Active colour group explicitly, so the answer does not depend on whether the window
// has the focus while the test runs.
bool sekundaer(QWidget* w) { return w->palette().color(QPalette::Active, QPalette::WindowText) == sekundaerFarbe(); }

// Clicks through real mouse events, as a user would. Qt swallows clicks on a disabled button
// without a sound, so the enabled state is asserted first; otherwise a later check would fail far
// from the cause.
void klicke(QWidget* w, const QString& text) {
    QAbstractButton* k = knopf(w, text);
    ASSERT_TRUE(k) << text.toStdString();
    ASSERT_TRUE(k->isEnabled()) << text.toStdString();
    QTest::mouseClick(k, Qt::LeftButton);
}

// Puts away a message left by loading or fitting, so that later checks for "no message" speak
// about the step under test alone.
void schliesseMeldung(Modell& m) {
    if (m.meldung()) m.setzeMeldung(std::nullopt);
}

// The small sample: the series and its scan with the true landmark pairs.
struct Probe {
    test::TempOrdner ordner;
    BeispielWahrheit wahrheit;
    Probe() {
        // Writing comes first: the landmark file read in the next line is one that this call puts
        // into the folder.
        schreibeBeispiel(ordner, kleineBeispielOptionen());
        wahrheit = liesBeispielWahrheit(ordner / "scan_wahr.txt");
    }
};

// One action and the state expected after it. Steps run in order on the same window, so each
// starts from what the one before left behind.
struct Schritt {
    const char* name;
    std::function<void(Programmfenster&)> tun;
    std::vector<Soll> soll;
};

TEST(PanelGpu, ReihenZweiUndDreiUeberDieZustaende) {
    // Declared before the window, hence destroyed after it: the sample folder outlives everything
    // that reads from it.
    Probe probe;
    Programmfenster f;
    f.modell.oeffnen(probe.ordner / "dvt");
    // Opening runs as a job. The volume is dereferenced further down, so the job has to be
    // finished here.
    warteAufArbeit(f.modell);
    ASSERT_TRUE(f.modell.metal()) << "the renderer did not take the volume; run under xvfb-run";
    schliesseMeldung(f.modell);
    QWidget* w = f.inhalt();
    const Volumen& vol = *f.modell.vol();

    QSlider* schwelle = regler(w, "Schwelle");
    ASSERT_TRUE(schwelle);
    EXPECT_EQ(schwelle->width(), 170);
    // The slider works in whole numbers, so its range is that of the volume's values, cut to int
    // by the same cast as here.
    EXPECT_EQ(schwelle->minimum(), static_cast<int>(vol.wertMin));
    EXPECT_EQ(schwelle->maximum(), static_cast<int>(vol.wertMax));
    EXPECT_EQ(regler(w, "von")->maximum(), static_cast<int>(vol.wertMax));
    // The lists are compared as a whole, so a changed order of the entries fails as well as a
    // missing one.
    EXPECT_EQ(eintraege(knopf(w, "Bild exportieren")), (QStringList{"Drei Ebenen …", "3D-Ansicht …"}));
    EXPECT_EQ(eintraege(knopf(w, "Film exportieren")),
              (QStringList{"Fahrt axial …", "Fahrt koronal …", "Fahrt sagittal …", "Drehung der 3D-Ansicht …"}));

    // Points are paired by index: scan3[i] and dvt3[i] are the same landmark, seen in the scan and
    // in the volume. Both lists must keep this order.
    const std::vector<glm::vec3> scan3{probe.wahrheit.landmarken[0].scan, probe.wahrheit.landmarken[1].scan,
                                       probe.wahrheit.landmarken[2].scan};
    std::vector<glm::vec3> dvt3;
    for (int i = 0; i < 3; ++i) dvt3.push_back(probe.wahrheit.landmarken[static_cast<std::size_t>(i)].volumen);

    // The rows build on one another and cannot be reordered freely; each lists just the controls
    // worth checking after its step. The measurement runs from (1, 2, 3) to (13.34, 2, 3), a
    // length of 12.34, which the label shows with one decimal and a comma as "12,3 mm".
    const std::vector<Schritt> schritte{
        {"geladen", [](Programmfenster&) {},
         {{"Messen", true, true, false}, {"zwei Punkte in einer Schicht", false}, {"Oberfläche", true, true, true},
          {"Regler:Schwelle", true, true}, {"Markieren", true, true, false}, {"Regler:von", true, false},
          {"Regler:bis", true, false}, {"Gebiet per Klick wählen", true, false}, {"Gebiet aufheben", true, false},
          {"Als STL …", true, false}, {"Scan laden …", true, true},
          {"Intraoralscan als STL oder PLY, um ihn auf das DVT einzupassen"}, {"Scan zeigen", false}}},
        {"Messen", [](Programmfenster& p) { klicke(p.inhalt(), "Messen"); },
         {{"Messen", true, true, true}, {"zwei Punkte in einer Schicht"}}},
        {"Messung mit Länge",
         [](Programmfenster& p) { p.modell.setzeMessung(Messung{Ebene::axial, 5, {1, 2, 3}, glm::vec3{13.34f, 2, 3}}); },
         {{"12,3 mm"}, {"zwei Punkte in einer Schicht", false}}},
        {"Markieren an", [](Programmfenster& p) { klicke(p.inhalt(), "Markieren"); },
         {{"Regler:Schwelle", true, false}, {"Regler:von", true, true}, {"Regler:bis", true, true},
          {"Gebiet per Klick wählen", true, true, false}, {"Als STL …", true, true}, {"12,3 mm"}}},
        {"Gebiet per Klick wählen (beendet das Messen)",
         [](Programmfenster& p) { klicke(p.inhalt(), "Gebiet per Klick wählen"); },
         {{"Gebiet per Klick wählen", true, true, true}, {"Messen", true, true, false}, {"12,3 mm", false},
          {"Gebiet aufheben", true, false}}},
        {"Gebiet vorhanden", [](Programmfenster& p) { p.modell.setzeGebiet(true); },
         {{"Gebiet aufheben", true, true}}},
        {"Gebiet aufheben", [](Programmfenster& p) { klicke(p.inhalt(), "Gebiet aufheben"); },
         {{"Gebiet aufheben", true, false}, {"Gebiet per Klick wählen", true, true, false}}},
        {"Markieren aus",
         [](Programmfenster& p) {
             // Choosing a region was left off by the step before. It is switched on first so that
             // the second click can show that ending the marking also ends the choosing, not just
             // disables its button.
             klicke(p.inhalt(), "Gebiet per Klick wählen");
             klicke(p.inhalt(), "Markieren");
         },
         {{"Regler:Schwelle", true, true}, {"Regler:von", true, false}, {"Gebiet per Klick wählen", true, false, false},
          {"Als STL …", true, false}}},
        {"Projektion", [](Programmfenster& p) { klicke(p.inhalt(), "Projektion"); },
         {{"Projektion", true, true, true}, {"Oberfläche", true, true, false}, {"Regler:Schwelle", true, false}}},
    };
    for (const Schritt& s : schritte) {
        SCOPED_TRACE(s.name);
        s.tun(f);
        pruefe(w, s.soll);
    }
    // The last row leaves the projection on, where the surface threshold has no use: its label is
    // dimmed until "Oberfläche" is clicked.
    EXPECT_TRUE(f.modell.projektion());
    EXPECT_TRUE(sekundaer(textFeld(w, "Schwelle")));
    klicke(w, "Oberfläche");
    EXPECT_FALSE(f.modell.projektion());
    EXPECT_FALSE(sekundaer(textFeld(w, "Schwelle")));

    // The sliders write the model as they move.
    QTest::keyClick(schwelle, Qt::Key_PageUp);
    // Compared with the slider's own value rather than a computed one, so it also holds if the
    // slider stops at the end of its range.
    EXPECT_EQ(f.modell.schwelle(), schwelle->value());
    // The range sliders are disabled without marking, so it must be on before a key press can move
    // "von".
    klicke(w, "Markieren");
    EXPECT_TRUE(sekundaer(textFeld(w, "Schwelle")));
    QSlider* von = regler(w, "von");
    const int vorher = von->value();
    QTest::keyClick(von, Qt::Key_PageDown);
    // The exact difference needs "von" to start at least one page step above its minimum, because
    // a slider clamps at its ends.
    EXPECT_EQ(f.modell.segLo(), vorher - von->pageStep());

    // "Als STL …": a cancelled panel starts nothing.
    klicke(w, "Als STL …");
    // The questions are recorded instead of opening a dialog. Exactly one entry also shows that
    // none of the steps above asked for a file.
    ASSERT_EQ(f.antwort->fragen.size(), 1u);
    EXPECT_EQ(f.antwort->fragen.back().vorschlag, "DVT Markierung.stl");
    EXPECT_TRUE(f.antwort->fragen.back().filter.contains("*.stl"));
    EXPECT_FALSE(f.modell.arbeit());
    // "3D-Ansicht …" asks for "DVT 3D.png"; cancelled, nothing is written.
    // (Rendering the 2000-pixel image on a CPU rasteriser takes minutes; the
    // image export's own tests write it.)
    eintrag(knopf(w, "Bild exportieren"), "3D-Ansicht …")->trigger();
    // back() is the newest question, so each check must follow its own trigger before the next one
    // adds an entry.
    EXPECT_EQ(f.antwort->fragen.back().vorschlag, "DVT 3D.png");
    EXPECT_TRUE(f.antwort->fragen.back().filter.contains("*.png"));
    EXPECT_FALSE(f.modell.meldung());
    eintrag(knopf(w, "Film exportieren"), "Drehung der 3D-Ansicht …")->trigger();
    EXPECT_EQ(f.antwort->fragen.back().vorschlag, "DVT Drehung 3D.mp4");
    EXPECT_TRUE(f.antwort->fragen.back().filter.contains("*.mp4"));
    EXPECT_FALSE(f.modell.arbeit());

    // "Scan laden …": STL or PLY; cancelled nothing, chosen it loads.
    f.antwort->antwort.reset();
    klicke(w, "Scan laden …");
    EXPECT_EQ(f.antwort->fragen.back().art, Dateifrage::Art::oeffnen);
    EXPECT_TRUE(f.antwort->fragen.back().filter.contains("*.stl"));
    EXPECT_TRUE(f.antwort->fragen.back().filter.contains("*.ply"));
    EXPECT_FALSE(f.modell.arbeit());
    f.antwort->antwort = probe.ordner / "scan.stl";
    klicke(w, "Scan laden …");
    // Looked up before waiting, because this text belongs to the running job.
    EXPECT_TRUE(textFeld(w, "Scan wird geladen"));
    warteAufArbeit(f.modell);
    ASSERT_TRUE(f.modell.scan());
    // Marking has been on since the slider checks; this second click switches it off again before
    // the scan rows.
    klicke(w, "Markieren");

    // Again cumulative, from a fresh scan to deleted points. Some steps capture scan3 and dvt3 by
    // reference, which is fine since both live until the end of the test.
    const std::vector<Schritt> scanSchritte{
        {"Scan geladen", [](Programmfenster&) {},
         {{"Anderer Scan …", true, true}, {"Scan laden …", false},
          {"Intraoralscan als STL oder PLY, um ihn auf das DVT einzupassen", false}, {"Scan zeigen", true, false},
          {"3D: Scan", true, true, true}, {"Punkte setzen", true, true, true}, {"Scan 0 · DVT 0"},
          {"Punkte löschen", true, false}, {"Einpassen", true, false}, {"Fein einpassen", true, false},
          {"Nachjustieren", true, false}, {"Zurück", true, false}, {"Scan als STL …", true, false}}},
        {"zwei und drei Punkte",
         [&](Programmfenster& p) {
             // Two scan points against three in the volume make only two full pairs, so
             // "Einpassen" has to stay disabled. The next row adds the third scan point and
             // enables it.
             p.modell.setzePunkteScan({scan3[0], scan3[1]});
             p.modell.setzePunkteDVT(dvt3);
         },
         {{"Scan 2 · DVT 3"}, {"Punkte löschen", true, true}, {"Einpassen", true, false}}},
        {"drei Paare", [&](Programmfenster& p) { p.modell.setzePunkteScan(scan3); },
         {{"Scan 3 · DVT 3"}, {"Einpassen", true, true}}},
        {"eingepasst",
         [](Programmfenster& p) {
             klicke(p.inhalt(), "Einpassen");
             // Guards the dereference in the next line. Inside this lambda a failure ends the
             // step, not the test, and the row's expectations are still compared.
             ASSERT_TRUE(p.modell.abweichung());
             EXPECT_TRUE(textFeld(p.inhalt(), *p.modell.abweichung())) << "the fit's result beside the buttons";
         },
         {{"Scan zeigen", true, true, true}, {"3D: DVT", true, true, true}, {"Punkte setzen", true, true, false},
          {"Fein einpassen", true, true}, {"Nachjustieren", true, true, false}, {"Zurück", true, false},
          {"Scan als STL …", true, true}}},
        {"fein eingepasst",
         [](Programmfenster& p) {
             // Unlike the fit from the points, the fine fit runs as a job: its text is checked
             // while it works, then the job is waited for. Only this step makes "Zurück"
             // available; the first fit leaves it disabled.
             klicke(p.inhalt(), "Fein einpassen");
             EXPECT_TRUE(textFeld(p.inhalt(), "Scan wird fein eingepasst"));
             warteAufArbeit(p.modell);
             schliesseMeldung(p.modell);
         },
         {{"Zurück", true, true}}},
        {"zurück",
         [](Programmfenster& p) {
             // Going back drops the deviation, which described the placement just left, and
             // disables the button again, so there is one step to undo.
             klicke(p.inhalt(), "Zurück");
             EXPECT_FALSE(p.modell.abweichung());
         },
         {{"Zurück", true, false}}},
        {"Nachjustieren", [](Programmfenster& p) { klicke(p.inhalt(), "Nachjustieren"); },
         {{"Nachjustieren", true, true, true}, {"Punkte setzen", true, true, false}}},
        {"Punkte löschen", [](Programmfenster& p) { klicke(p.inhalt(), "Punkte löschen"); },
         {{"Scan 0 · DVT 0"}, {"Punkte löschen", true, false}}},
    };
    for (const Schritt& s : scanSchritte) {
        SCOPED_TRACE(s.name);
        s.tun(f);
        pruefe(w, s.soll);
    }
    // "Scan als STL …": cancelled nothing, chosen the placed scan.
    f.antwort->antwort.reset();
    // The last row deleted the points, yet the placement stays and can be exported: klicke asserts
    // that the button is enabled.
    klicke(w, "Scan als STL …");
    EXPECT_EQ(f.antwort->fragen.back().vorschlag, "Scan im DVT.stl");
    f.antwort->antwort = probe.ordner / "platziert.stl";
    klicke(w, "Scan als STL …");
    // Asked right after the click without waiting, so the file must be complete in place by the
    // time the click returns.
    EXPECT_TRUE(fs::exists(probe.ordner / "platziert.stl"));
    EXPECT_FALSE(f.modell.meldung());
}

// The sample loaded on the GPU path, its scan placed from the true landmark
// pairs.
void ladeUndPasseEin(Programmfenster& f, const Probe& probe) {
    // The order matters: the volume, then the scan, then the points, then the fit, with each
    // loading job waited out before the next call. An ASSERT that fails here returns to the
    // calling test, which then carries on.
    f.modell.oeffnen(probe.ordner / "dvt");
    warteAufArbeit(f.modell);
    ASSERT_TRUE(f.modell.metal()) << "run under xvfb-run";
    schliesseMeldung(f.modell);
    f.modell.ladeScan(probe.ordner / "scan.stl");
    warteAufArbeit(f.modell);
    ASSERT_TRUE(f.modell.scan());
    std::vector<glm::vec3> scan, dvt;
    // Uses every landmark, not just three, and fills both lists in one loop so that equal indices
    // mean the same landmark.
    for (const BeispielLandmarke& l : probe.wahrheit.landmarken) {
        scan.push_back(l.scan);
        dvt.push_back(l.volumen);
    }
    f.modell.setzePunkteScan(scan);
    f.modell.setzePunkteDVT(dvt);
    f.modell.einpassen();
    // No wait is needed: the fit from point pairs is done when einpassen returns.
    ASSERT_TRUE(f.modell.eingepasst());
    schliesseMeldung(f.modell);
}

// Saving through the real file dialog: the kinds that need the GPU path.
TEST(PanelGpu, SpeichernUeberDenDateidialog) {
    Probe probe;
    Programmfenster f;
    ladeUndPasseEin(f, probe);
    // Replaces the recorded answers with the real dialog, with the main window as its parent.
    f.modell.setzeDateiwahl([&f](const Dateifrage& frage) { return zeigeDateidialog(frage, f.delegat.fenster()); });
    // "Als STL …" is enabled only while marking is on, and klicke would fail on it otherwise.
    f.modell.setzeMarkieren(true);
    QWidget* w = f.inhalt();
    // Returns an action to be run later. The inner lambda copies the pointers, which stay valid
    // because the arguments are string literals; capturing them by reference would leave it
    // pointing at parameters that are gone.
    const auto menue = [w](const char* titel, const char* eintragText) {
        return [=] {
            QAction* a = eintrag(knopf(w, titel), eintragText);
            ASSERT_TRUE(a) << eintragText;
            a->trigger();
        };
    };
    const auto klick = [w](const char* text) { return [=] { klicke(w, text); }; };
    const std::vector<Speicherart> arten{
        {"3D-Ansicht", "png", menue("Bild exportieren", "3D-Ansicht …")},
        {"Gebiet als STL", "stl", klick("Als STL …")},
        {"Scan als STL", "stl", klick("Scan als STL …")},
        // 240 frames of 1080 x 1080 take minutes on llvmpipe: the question only
        // (the plane films are written through the dialog without the GPU).
        {"Drehung", "mp4", menue("Film exportieren", "Drehung der 3D-Ansicht …"), true},
    };
    // The first dialog starts beside the DVT's folder; every save goes there.
    for (const Speicherart& art : arten) pruefeSpeichern(f.modell, w, art, probe.ordner.pfad());
}

// At the smallest content size, 1240 x 700, with every control of the rows
// shown: none is narrower than it needs, none lies outside the block, and
// switching "Messen" moves no control. Working modes look unmistakably on
// (the accent fill), also when the program switches them on, and the view
// shows the mode's hint line. Every control has a German tooltip.
TEST(PanelGpu, KleinsteGroesseModusknoepfeUndHinweise) {
    Probe probe;
    Programmfenster f;
    ladeUndPasseEin(f, probe);
    QMainWindow* fenster = f.delegat.fenster();
    QWidget* w = f.inhalt();
    f.modell.setzeMarkieren(true);
    f.modell.setzeAbweichung(QStringLiteral("Abweichung an den Punkten: im Mittel 0,42 mm, höchstens 1,07 mm"));
    f.modell.merkeScanLage();
    // The target is the size of the content, not of the window, so the height taken by the rest of
    // the window is added. With a window of 662 and content of 640, the window becomes 722 high
    // and the content 700.
    fenster->resize(1240, 700 + (fenster->height() - w->height()));
    QApplication::processEvents();
    ASSERT_EQ(w->size(), QSize(1240, 700));
    Steuerblock* block = w->findChild<Steuerblock*>();
    ASSERT_TRUE(block);

    // What a user reads or clicks; hints that may be cut are Hinweistext.
    const auto bedienteile = [&] {
        std::vector<QWidget*> teile;
        // The search is recursive, so controls nested in the rows' own widgets are found too.
        // Hidden ones are left out, as they have no meaningful place in the layout.
        for (QWidget* t : block->findChildren<QWidget*>())
            if (t->isVisible() && (qobject_cast<QAbstractButton*>(t) || qobject_cast<QSlider*>(t) ||
                                   (qobject_cast<QLabel*>(t) && !dynamic_cast<Hinweistext*>(t))))
                teile.push_back(t);
        return teile;
    };
    const auto lagen = [&] {
        std::map<QWidget*, QRect> l;
        // Positions are mapped into the block, because a widget's own position is relative to its
        // direct parent and could not be compared with the block's rectangle.
        for (QWidget* t : bedienteile()) l[t] = QRect(t->mapTo(block, QPoint()), t->size());
        return l;
    };
    // Measuring brings up other texts, so the space has to suffice in both states.
    for (const bool messen : {false, true}) {
        f.modell.setzeMessen(messen);
        QApplication::processEvents();
        for (const auto& [teil, lage] : lagen()) {
            // The init capture is needed because a lambda in C++17 cannot capture a structured
            // binding by name. Sliders have no text and are named by their tooltip.
            const QString name = [t = teil] {
                if (auto* k = qobject_cast<QAbstractButton*>(t)) return k->text();
                if (auto* l = qobject_cast<QLabel*>(t)) return l->text();
                return t->toolTip();
            }();
            SCOPED_TRACE(name.toStdString());
            EXPECT_GE(lage.width(), teil->sizeHint().width());
            // A control may be capped below its size hint. With a hint of 28 and a maximum of 24,
            // a height of 24 is enough.
            EXPECT_GE(lage.height(), std::min(teil->sizeHint().height(), teil->maximumHeight()));
            EXPECT_TRUE(block->rect().contains(lage)) << "outside the block";
        }
    }
    // The loop above ended with measuring on, so it is switched off and laid out anew before the
    // reference positions are taken.
    const std::map<QWidget*, QRect> ohneMessen = [&] {
        f.modell.setzeMessen(false);
        QApplication::processEvents();
        return lagen();
    }();
    f.modell.setzeMessen(true);
    QApplication::processEvents();
    for (const auto& [teil, lage] : lagen()) {
        // Controls that appear only while measuring have no earlier position and are skipped;
        // those present in both states must keep exactly the same rectangle.
        if (ohneMessen.count(teil)) {
            EXPECT_EQ(ohneMessen.at(teil), lage) << teil->metaObject()->className();
        }
    }
    QWidget* ansicht = w->findChild<Ansicht*>();
    ASSERT_TRUE(ansicht);
    EXPECT_GE(ansicht->height(), 350) << "the view keeps most of the window";

    // Every button and slider says what it does.
    for (QWidget* t : w->findChildren<QWidget*>()) {
        if (!t->isVisible() || !(qobject_cast<QAbstractButton*>(t) || qobject_cast<QSlider*>(t))) continue;
        const auto* k = qobject_cast<QAbstractButton*>(t);
        EXPECT_FALSE(t->toolTip().isEmpty()) << t->metaObject()->className() << " "
                                             << (k ? k->text().toStdString() : std::string());
    }

    // Each mode off and switched on by the program: the button's pixels
    // change clearly and its middle takes the accent colour; the view shows
    // the mode's hint.
    struct Modus {
        // The text serves as the key for finding the button, while setze goes through the model.
        // This proves that a button follows its mode without being clicked.
        const char* knopf;
        std::function<void(bool)> setze;
        const char* hinweisAnfang;
    };
    const std::vector<Modus> modi{
        {"Messen", [&](bool an) { f.modell.setzeMessen(an); }, "Messen:"},
        {"Gebiet per Klick wählen", [&](bool an) { f.modell.setzeGebietWaehlen(an); }, "Gebiet wählen:"},
        {"Punkte setzen", [&](bool an) { f.modell.setzePunkteSetzen(an); }, "Punkte setzen:"},
        {"Nachjustieren", [&](bool an) { f.modell.setzeNachjustieren(an); }, "Nachjustieren:"},
        {"Projektion", [&](bool an) { f.modell.setzeProjektion(an); }, "Projektion:"},
    };
    // Taken from the application's palette, so the comparison follows whatever accent colour is
    // set there.
    const QColor akzent = QApplication::palette().color(QPalette::Highlight);
    const auto hinweis = [&] {
        auto* l = static_cast<Ansicht*>(ansicht)->hinweis();
        // A hidden label may still hold its old text, so it counts as empty.
        return l->isVisible() ? l->text() : QString();
    };
    for (const Modus& m : modi) {
        SCOPED_TRACE(m.knopf);
        QAbstractButton* k = knopf(w, m.knopf);
        ASSERT_TRUE(k);
        // The picture of the off state and the empty hint are valid only if no mode is left on,
        // whichever the previous round used.
        for (const Modus& andere : modi) andere.setze(false);
        f.modell.setzeProjektion(false);
        QApplication::processEvents();
        EXPECT_EQ(hinweis(), QString());
        const QImage aus = k->grab().toImage().convertToFormat(QImage::Format_RGB32);
        m.setze(true);
        QApplication::processEvents();
        ASSERT_TRUE(k->isChecked());
        const QImage an = k->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The loop below reads both images with the coordinates of one, so their sizes must agree.
        ASSERT_EQ(aus.size(), an.size());
        double unterschied = 0;
        for (int y = 0; y < an.height(); ++y)
            for (int x = 0; x < an.width(); ++x) {
                const QColor a = aus.pixelColor(x, y), b = an.pixelColor(x, y);
                unterschied += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                               std::abs(a.blue() - b.blue());
            }
        // Turns the sum into a mean per channel on the scale 0 to 255. If every pixel changed by
        // 80 in all three channels, the sum would be 240 per pixel and the result 80, above the
        // limit of 60.
        unterschied /= 3.0 * an.width() * an.height();
        EXPECT_GT(unterschied, 60) << "mean change per channel";
        // On, most of the button is the accent fill; off, none of it.
        const auto akzentAnteil = [&akzent](const QImage& bild) {
            int n = 0;
            for (int y = 0; y < bild.height(); ++y)
                for (int x = 0; x < bild.width(); ++x) {
                    const QColor c = bild.pixelColor(x, y);
                    // Adds 1 when the three channel distances together stay below 120: the
                    // comparison binds more weakly than the sums. A pixel off by 30 in each
                    // channel gives 90 and counts, one off by 40 gives 120 and does not.
                    n += std::abs(c.red() - akzent.red()) + std::abs(c.green() - akzent.green()) +
                             std::abs(c.blue() - akzent.blue()) <
                         120;
                }
            return static_cast<double>(n) / (bild.width() * bild.height());
        };
        // Half is enough, since the button's text covers part of the fill.
        EXPECT_GT(akzentAnteil(an), 0.5);
        EXPECT_LT(akzentAnteil(aus), 0.02);
        EXPECT_TRUE(hinweis().startsWith(QString::fromUtf8(m.hinweisAnfang))) << hinweis().toStdString();
        m.setze(false);
    }
    // Every mode was switched off in the loop, so the hint read here belongs to this mode alone.
    f.modell.setzeNachjustieren(true);
    QApplication::processEvents();
    EXPECT_TRUE(hinweis().contains("Strg")) << "the hint names Ctrl for turning";
}

// Screenshots of the window for review, in the build folder: the start
// screen, the loaded sample, marking on, the scan fitted, a job running.
TEST(PanelGpu, BildschirmfotosFuerDieDurchsicht) {
    const fs::path bilder = fs::path(KAVOSKOP_BAU) / "ui-bilder";
    fs::create_directories(bilder);
    // Pending events are handled first so that the picture shows the latest state. The image is
    // returned as well, for callers that check pixels in it.
    const auto foto = [&](QWidget* w, const char* name) {
        QApplication::processEvents();
        const QImage bild = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(schreibePNG(bild, bilder / name)) << name;
        return bild;
    };

    // The notice sheet and a message, as the screen shows them.
    const auto bildschirm = [&](const char* name) {
        QApplication::processEvents();
        // Handling events is not enough for a grab of the whole screen: the window system also
        // needs a moment to bring the new window up.
        QTest::qWait(100);
        EXPECT_TRUE(schreibePNG(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), bilder / name)) << name;
    };
    // A confirmation remembered from an earlier run would keep the notice from appearing.
    QSettings("Kavoskop", "Kavoskop").remove("hinweisBestaetigt-1");
    {
        Programmfenster mitHinweis({"kavoskop"}, true);
        bildschirm("hinweis.png");
        mitHinweis.modell.hinweisBestaetigen();
        mitHinweis.modell.setzeMeldung(QStringLiteral("Die STL-Datei konnte nicht geschrieben werden. Kein Platz."));
        bildschirm("meldung.png");
        mitHinweis.modell.setzeMeldung(std::nullopt);
    }

    Probe probe;
    Programmfenster f;
    QWidget* w = f.inhalt();
    foto(w, "start.png");

    f.modell.oeffnen(probe.ordner / "dvt");
    warteAufArbeit(f.modell);
    ASSERT_TRUE(f.modell.metal()) << "run under xvfb-run";
    schliesseMeldung(f.modell);
    Steuerblock* block = nullptr;
    for (QWidget* kind : w->findChildren<QWidget*>())
        if (auto* b = dynamic_cast<Steuerblock*>(kind)) block = b;
    ASSERT_TRUE(block);
    const QImage geladen = foto(w, "geladen.png");

    // The control block: gray 0.09 in its padding, under the view.
    const QRect r = block->geometry().translated(block->parentWidget()->mapTo(w, QPoint()));
    // QRect::bottom() is top + height - 1, the last row inside the rectangle, hence the - 1 here.
    EXPECT_EQ(r.bottom(), w->height() - 1);
    EXPECT_EQ(r.width(), w->width());
    // Six pixels in and four down from the corner lies in the padding, clear of the controls. The
    // image is in device pixels, so these coordinates fit at a scale factor of 1.
    const QColor grau = geladen.pixelColor(r.left() + 6, r.top() + 4);
    // 0.09 x 255 = 22.95, rounded to 23 in each channel.
    EXPECT_EQ(grau, QColor(23, 23, 23)) << grau.name().toStdString();

    f.modell.setzeMarkieren(true);
    foto(w, "markierung.png");
    f.modell.setzeMarkieren(false);

    f.modell.ladeScan(probe.ordner / "scan.stl");
    warteAufArbeit(f.modell);
    ASSERT_TRUE(f.modell.scan());
    std::vector<glm::vec3> scan, dvt;
    for (const BeispielLandmarke& l : probe.wahrheit.landmarken) {
        scan.push_back(l.scan);
        dvt.push_back(l.volumen);
    }
    f.modell.setzePunkteScan(scan);
    f.modell.setzePunkteDVT(dvt);
    klicke(w, "Einpassen");
    ASSERT_TRUE(f.modell.eingepasst());
    schliesseMeldung(f.modell);
    foto(w, "scan_eingepasst.png");

    // No job runs here: text and progress are set by hand so that the picture always shows the
    // same state, 40 percent.
    f.modell.setzeArbeit(QString::fromUtf8(arbeitsText::film));
    f.modell.setzeFortschritt(0.4);
    foto(w, "arbeit.png");
    // Cleared so that the check for a running job further down can be met only by the film itself.
    f.modell.setzeArbeit(std::nullopt);

    // A film under way with its "Abbrechen", and the window after pressing it.
    f.antwort->antwort = probe.ordner / "fahrt.mp4";
    eintrag(knopf(w, "Film exportieren"), "Fahrt axial …")->trigger();
    ASSERT_TRUE(f.modell.arbeit());
    // Waits for the first progress, so the picture shows a film under way and the click on
    // "Abbrechen" meets a job that has really begun.
    warteBis([&] { return f.modell.fortschritt() > 0; });
    foto(w, "film_laeuft.png");
    klicke(w, "Abbrechen");
    // The job may still be winding up after the click; the checks on the message and the file make
    // sense only once it has ended.
    warteAufArbeit(f.modell);
    foto(w, "film_abgebrochen.png");
    EXPECT_FALSE(f.modell.meldung());
    // A cancelled film must leave no partial file under the chosen name.
    EXPECT_FALSE(fs::exists(probe.ordner / "fahrt.mp4"));
}

}  // namespace
}  // namespace kavoskop
