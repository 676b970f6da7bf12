// The control panel without the GPU (Qt's offscreen platform): the start
// screen and its command, the first load, row 1 alone, the job overlay, the
// message box, the usage notice sheet and dropping folders on the window.
#include <QAction>
#include <QFileDialog>
#include <QCheckBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <set>
#include <QUrl>

#include <gtest/gtest.h>

#include "testhilfen.hpp"
#include "finde.hpp"
#include "programmfenster.hpp"
#include "render/pfad.hpp"
#include "serie.hpp"
#include "speichern_pruefen.hpp"
#include "ui/bausteine.hpp"
#include "ui/dateidialog.hpp"
#include "warte_auf_arbeit.hpp"

namespace kavoskop {
namespace {

namespace fs = std::filesystem;
using namespace test;

// The shown message box, if any.
QMessageBox* meldungsBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

bool drehradGezeigt(QWidget* wurzel) {
    for (QWidget* w : wurzel->findChildren<QWidget*>())
        if (dynamic_cast<Drehrad*>(w) && w->isVisible()) return true;
    return false;
}

QProgressBar* balken(QWidget* wurzel) {
    for (QProgressBar* b : wurzel->findChildren<QProgressBar*>())
        if (b->isVisible()) return b;
    return nullptr;
}

TEST(Panel, StartseiteOrdnerOeffnenErstesLadenUndReiheEinsOhneGpu) {
    const test::TempOrdner ordner;
    schreibeSerie(rampe16x12x8(), ordner / "dvt");

    Programmfenster f({"kavoskop", "--ohne-metal"});
    QWidget* w = f.inhalt();
    EXPECT_TRUE(textFeld(w, "DICOM-Ordner hierher ziehen"));
    EXPECT_TRUE(knopf(w, "Kaffee spendieren"));
    QAbstractButton* oeffnen = knopf(w, "Ordner öffnen …");
    ASSERT_TRUE(oeffnen);

    // The button and the menu item are one command.
    QAction* menueEintrag = nullptr;
    for (QAction* menue : f.delegat.fenster()->menuBar()->actions())
        if (menue->text() == "Ablage") menueEintrag = menue->menu()->actions().front();
    ASSERT_TRUE(menueEintrag);
    EXPECT_EQ(menueEintrag->text(), "Ordner öffnen …");
    EXPECT_EQ(menueEintrag->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

    // Cancelled: asked once for a folder or file, nothing loads.
    QTest::mouseClick(oeffnen, Qt::LeftButton);
    ASSERT_EQ(f.antwort->fragen.size(), 1u);
    EXPECT_EQ(f.antwort->fragen[0].art, Dateifrage::Art::dvtOeffnen);
    EXPECT_EQ(f.antwort->fragen[0].titel, "Ordner mit den DICOM-Dateien des DVT auswählen");
    EXPECT_FALSE(f.modell.laedt());
    EXPECT_TRUE(textFeld(w, "DICOM-Ordner hierher ziehen"));

    // Chosen: the first load shows only the overlay.
    f.antwort->antwort = ordner / "dvt";
    menueEintrag->trigger();
    ASSERT_TRUE(f.modell.laedt());
    EXPECT_FALSE(textFeld(w, "DICOM-Ordner hierher ziehen"));
    EXPECT_FALSE(knopf(w, "Ordner öffnen …"));
    EXPECT_TRUE(textFeld(w, "DVT wird geladen"));
    EXPECT_TRUE(textFeld(w, "Aus OneDrive kann das einige Minuten dauern."));
    ASSERT_TRUE(balken(w));
    EXPECT_EQ(balken(w)->width(), 320);
    EXPECT_FALSE(drehradGezeigt(w));
    warteAufArbeit(f.modell);
    ASSERT_TRUE(f.modell.vol());
    ASSERT_FALSE(f.modell.metal());
    EXPECT_FALSE(meldungsBox()) << "the CPU view was chosen: no word about the graphics card";

    // Row 1 alone: no measuring, no 3-D items, no rows 2 and 3.
    EXPECT_FALSE(textFeld(w, "DVT wird geladen"));
    EXPECT_TRUE(knopf(w, "Ordner öffnen …"));
    EXPECT_TRUE(knopf(w, "Fadenkreuz"));
    EXPECT_TRUE(knopf(w, "Zurücksetzen"));
    EXPECT_FALSE(knopf(w, "Messen"));
    EXPECT_EQ(eintraege(knopf(w, "Bild exportieren")), QStringList{"Drei Ebenen …"});
    EXPECT_EQ(eintraege(knopf(w, "Film exportieren")),
              (QStringList{"Fahrt axial …", "Fahrt koronal …", "Fahrt sagittal …"}));
    for (const char* fehlt : {"Oberfläche", "Markieren", "Scan laden …", "Als STL …"})
        EXPECT_FALSE(knopf(w, fehlt)) << fehlt;
    EXPECT_FALSE(textFeld(w, "Schwelle"));

    // The sliders act on the model as they move, and follow it.
    QSlider* helligkeit = regler(w, "Helligkeit");
    QSlider* kontrast = regler(w, "Kontrast");
    ASSERT_TRUE(helligkeit && kontrast);
    EXPECT_EQ(helligkeit->width(), 130);
    QTest::keyClick(helligkeit, Qt::Key_PageUp);
    EXPECT_GT(f.modell.helligkeit(), 0.0);
    EXPECT_LE(f.modell.helligkeit(), 1.0);
    f.modell.setzeKontrast(-0.5);
    EXPECT_EQ(kontrast->value(), kontrast->minimum() / 2);
    QTest::mouseClick(knopf(w, "Zurücksetzen"), Qt::LeftButton);
    EXPECT_EQ(f.modell.helligkeit(), 0.0);
    EXPECT_EQ(f.modell.kontrast(), 0.0);
    EXPECT_EQ(helligkeit->value(), 0);

    QAbstractButton* kreuz = knopf(w, "Fadenkreuz");
    EXPECT_TRUE(kreuz->isChecked());
    QTest::mouseClick(kreuz, Qt::LeftButton);
    EXPECT_FALSE(f.modell.kreuz());

    // "Drei Ebenen …": a cancelled panel writes nothing; a chosen file gets the CPU image.
    f.antwort->fragen.clear();
    f.antwort->antwort.reset();
    eintrag(knopf(w, "Bild exportieren"), "Drei Ebenen …")->trigger();
    ASSERT_EQ(f.antwort->fragen.size(), 1u);
    EXPECT_EQ(f.antwort->fragen[0].vorschlag, "DVT drei Ebenen.png");
    EXPECT_TRUE(f.antwort->fragen[0].filter.contains("*.png"));
    EXPECT_FALSE(fs::exists(ordner / "ebenen.png"));
    // A film run asks for its MP4 name; cancelled, no job starts.
    eintrag(knopf(w, "Film exportieren"), "Fahrt koronal …")->trigger();
    ASSERT_EQ(f.antwort->fragen.size(), 2u);
    EXPECT_EQ(f.antwort->fragen[1].vorschlag, "DVT Fahrt koronal.mp4");
    EXPECT_TRUE(f.antwort->fragen[1].filter.contains("*.mp4"));
    EXPECT_FALSE(f.modell.arbeit());
    f.antwort->antwort = ordner / "ebenen.png";
    eintrag(knopf(w, "Bild exportieren"), "Drei Ebenen …")->trigger();
    EXPECT_TRUE(fs::exists(ordner / "ebenen.png"));
    EXPECT_FALSE(f.modell.meldung());
}

// While a job runs the rows are greyed and the overlay shows its text with a
// spinner (region growing) or a progress bar (every other job).
TEST(Panel, ArbeitsanzeigeJeAuftrag) {
    const test::TempOrdner ordner;
    schreibeSerie(rampe16x12x8(), ordner / "dvt");
    Programmfenster f({"kavoskop", "--ohne-metal"});
    f.modell.oeffnen(ordner / "dvt");
    warteAufArbeit(f.modell);
    f.modell.setzeMeldung(std::nullopt);
    QWidget* w = f.inhalt();
    QAbstractButton* zuruecksetzen = knopf(w, "Zurücksetzen");
    ASSERT_TRUE(zuruecksetzen);
    ASSERT_TRUE(zuruecksetzen->isEnabled());

    struct Fall {
        const char* arbeit;
        Arbeitsart art;
        bool drehrad;
    };
    for (const Fall fall : {Fall{arbeitsText::gebiet, Arbeitsart::gebiet, true},
                            Fall{arbeitsText::film, Arbeitsart::film, false},
                            Fall{arbeitsText::stl, Arbeitsart::stl, false},
                            Fall{arbeitsText::fein, Arbeitsart::fein, false},
                            Fall{arbeitsText::scan, Arbeitsart::scan, false}}) {
        SCOPED_TRACE(fall.arbeit);
        f.modell.setzeArbeit(QString::fromUtf8(fall.arbeit), fall.art);
        f.modell.setzeFortschritt(0.25);
        QLabel* text = textFeld(w, QString::fromUtf8(fall.arbeit));
        ASSERT_TRUE(text);
        // Over the view, centred in the window.
        QWidget* box = text->parentWidget();
        EXPECT_LE(std::abs(box->geometry().center().x() - w->rect().center().x()), 1);
        EXPECT_LE(std::abs(box->geometry().center().y() - w->rect().center().y()), 1);
        EXPECT_EQ(drehradGezeigt(w), fall.drehrad);
        if (!fall.drehrad) {
            ASSERT_TRUE(balken(w));
            EXPECT_EQ(balken(w)->value(), balken(w)->maximum() / 4);
        } else {
            EXPECT_FALSE(balken(w));
        }
        EXPECT_FALSE(textFeld(w, "Aus OneDrive kann das einige Minuten dauern.")) << "only while loading";
        EXPECT_FALSE(zuruecksetzen->isEnabled());
        EXPECT_FALSE(regler(w, "Helligkeit")->isEnabled());
        f.modell.setzeArbeit(std::nullopt);
        EXPECT_FALSE(textFeld(w, QString::fromUtf8(fall.arbeit)));
        EXPECT_TRUE(zuruecksetzen->isEnabled());
    }
}

std::set<std::string> namenIn(const fs::path& ordner) {
    std::set<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner)) namen.insert(e.path().filename().string());
    return namen;
}

// Answers the next question box, once it shows, with its button `antwort`;
// keeps the question's text in `frage`. Gives up after about five seconds.
void beantworte(const QString& antwort, QString* frage, int versuche = 500) {
    QTimer::singleShot(10, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            *frage = box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == antwort) b->click();
            return;
        }
        if (versuche > 0) beantworte(antwort, frage, versuche - 1);
    });
}

// A film under way shows "Abbrechen" in its overlay (a load does not);
// pressed, the film stops: no file, none half written, no message, the
// window as before the film. Closing the window during a film asks first:
// working on keeps window and film, stopping ends both.
TEST(Panel, AbbrechenInDerArbeitsanzeigeUndBeimSchliessen) {
    const test::TempOrdner ordner;
    Serie lang;  // 400 koronal rows: a film of 400 frames
    lang.nx = 16;
    lang.ny = 400;
    lang.nz = 8;
    lang.wert = [](int64_t x, int64_t y, int64_t z) { return static_cast<int16_t>(100 * (x + z) + y); };
    schreibeSerie(lang, ordner / "dvt");
    Programmfenster f({"kavoskop", "--ohne-metal"});
    QWidget* w = f.inhalt();
    f.modell.oeffnen(ordner / "dvt");
    ASSERT_TRUE(textFeld(w, "DVT wird geladen"));
    EXPECT_FALSE(knopf(w, "Abbrechen")) << "a load cannot be stopped";
    warteAufArbeit(f.modell);
    f.modell.setzeMeldung(std::nullopt);  // the GPU notice

    f.antwort->antwort = ordner / "fahrt.mp4";
    eintrag(knopf(w, "Film exportieren"), "Fahrt koronal …")->trigger();
    QLabel* text = textFeld(w, "Film wird geschrieben");
    QAbstractButton* abbrechen = knopf(w, "Abbrechen");
    ASSERT_TRUE(text);
    ASSERT_TRUE(abbrechen);
    EXPECT_EQ(abbrechen->parentWidget(), text->parentWidget()) << "in the job's overlay";
    EXPECT_TRUE(abbrechen->isEnabled());
    warteBis([&] { return f.modell.fortschritt() > 0; });
    ASSERT_TRUE(f.modell.arbeit()) << "frames are being written";
    QTest::mouseClick(abbrechen, Qt::LeftButton);
    EXPECT_FALSE(abbrechen->isEnabled()) << "pressed once, until the film has stopped";
    warteAufArbeit(f.modell, std::chrono::seconds(10));
    EXPECT_FALSE(knopf(w, "Abbrechen"));
    EXPECT_FALSE(textFeld(w, "Film wird geschrieben"));
    EXPECT_FALSE(meldungsBox());
    EXPECT_TRUE(knopf(w, "Zurücksetzen")->isEnabled());
    EXPECT_EQ(namenIn(ordner.pfad()), std::set<std::string>{"dvt"});

    // Closing during the next film: "Weiterarbeiten" keeps window and film.
    QMainWindow* fenster = f.delegat.fenster();
    eintrag(knopf(w, "Film exportieren"), "Fahrt koronal …")->trigger();
    ASSERT_TRUE(f.modell.arbeit());
    EXPECT_TRUE(knopf(w, "Abbrechen")->isEnabled()) << "offered again for the new job";
    QString frage;
    beantworte("Weiterarbeiten", &frage);
    EXPECT_FALSE(fenster->close());
    EXPECT_EQ(frage, "Gerade läuft: Film wird geschrieben.\n\nSoll die Arbeit abgebrochen und Kavoskop beendet "
                     "werden? Eine angefangene Datei wird dann nicht gespeichert.");
    EXPECT_TRUE(fenster->isVisible());
    EXPECT_TRUE(f.modell.arbeit());
    EXPECT_FALSE(f.modell.abbruchVerlangt());

    // "Abbrechen und beenden": the window closes and the film stops.
    frage.clear();
    beantworte("Abbrechen und beenden", &frage);
    EXPECT_TRUE(fenster->close());
    EXPECT_FALSE(frage.isEmpty());
    EXPECT_FALSE(fenster->isVisible());
    EXPECT_TRUE(f.modell.abbruchVerlangt());
    warteAufArbeit(f.modell, std::chrono::seconds(10));
    EXPECT_FALSE(f.modell.meldung());
    EXPECT_EQ(namenIn(ordner.pfad()), std::set<std::string>{"dvt"});

    // Without a job the window closes without a question.
    fenster->show();
    frage.clear();
    beantworte("Weiterarbeiten", &frage, 20);
    EXPECT_TRUE(fenster->close());
    QTest::qWait(300);
    EXPECT_TRUE(frage.isEmpty());
}

TEST(Panel, MeldungMitOkLoeschenNeueMeldungOeffnetWieder) {
    Programmfenster f;
    EXPECT_FALSE(meldungsBox());
    f.modell.setzeMeldung(QStringLiteral("Erste Meldung"));
    QMessageBox* box = meldungsBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "Kavoskop");
    EXPECT_EQ(box->text(), "Erste Meldung");
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), "OK");
    QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    EXPECT_FALSE(f.modell.meldung());
    EXPECT_FALSE(meldungsBox());

    // A new message opens it again; Escape dismisses it the same way.
    f.modell.setzeMeldung(QStringLiteral("Zweite Meldung"));
    ASSERT_TRUE(meldungsBox());
    EXPECT_EQ(meldungsBox()->text(), "Zweite Meldung");
    // A message that changes while shown is shown as it is now.
    f.modell.setzeMeldung(QStringLiteral("Dritte Meldung"));
    EXPECT_EQ(meldungsBox()->text(), "Dritte Meldung");
    QTest::keyClick(meldungsBox(), Qt::Key_Escape);
    EXPECT_FALSE(f.modell.meldung());
    EXPECT_FALSE(meldungsBox());

    // Cleared by the program: the box goes.
    f.modell.setzeMeldung(QStringLiteral("Vierte Meldung"));
    f.modell.setzeMeldung(std::nullopt);
    EXPECT_FALSE(meldungsBox());
}

TEST(Panel, HinweisblattNurMitVerstandenUndNichtWiederBeimNaechstenStart) {
    QSettings("Kavoskop", "Kavoskop").remove("hinweisBestaetigt-1");
    {
        Programmfenster f({"kavoskop"}, true);
        ASSERT_TRUE(f.modell.hinweisOffen());
        QAbstractButton* verstanden = nullptr;
        QDialog* blatt = nullptr;
        for (QDialog* d : f.delegat.fenster()->findChildren<QDialog*>())
            if (d->isVisible() && (verstanden = knopf(d, "Verstanden"))) blatt = d;
        ASSERT_TRUE(blatt);
        EXPECT_EQ(blatt->width(), 520);
        EXPECT_EQ(blatt->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(textFeld(blatt, "Nur zum Zeigen und Ausprobieren"));
        EXPECT_TRUE(knopf(blatt, "Kaffee spendieren"));

        // Neither Escape nor closing the sheet dismisses it.
        QTest::keyClick(blatt, Qt::Key_Escape);
        blatt->close();
        EXPECT_TRUE(blatt->isVisible());
        EXPECT_TRUE(f.modell.hinweisOffen());

        // Return confirms it.
        QTest::keyClick(blatt, Qt::Key_Return);
        EXPECT_FALSE(f.modell.hinweisOffen());
        EXPECT_FALSE(blatt->isVisible());

        // The menu item opens it again.
        for (QAction* menue : f.delegat.fenster()->menuBar()->actions())
            for (QAction* a : menue->menu()->actions())
                if (a->text() == "Hinweis zur Nutzung …") a->trigger();
        EXPECT_TRUE(blatt->isVisible());
        QTest::mouseClick(verstanden, Qt::LeftButton);
        EXPECT_FALSE(blatt->isVisible());
    }
    EXPECT_TRUE(QSettings("Kavoskop", "Kavoskop").value("hinweisBestaetigt-1").toBool());
    Programmfenster naechsterStart({"kavoskop"}, true);
    EXPECT_FALSE(naechsterStart.modell.hinweisOffen());
    for (QDialog* d : naechsterStart.delegat.fenster()->findChildren<QDialog*>()) EXPECT_FALSE(d->isVisible());
}

// Qt's own dialogs speak German whatever the system's language.
TEST(Panel, QtsEigeneTexteAufDeutsch) {
    qputenv("LANG", "en_US.UTF-8");
    Programmfenster f;
    QFileDialog dialog(f.delegat.fenster(), QStringLiteral("Bild exportieren"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    EXPECT_TRUE(knopf(&dialog, "Abbrechen"));
    EXPECT_TRUE(knopf(&dialog, "S&peichern"));  // with its keyboard mnemonic
    EXPECT_FALSE(knopf(&dialog, "Cancel"));
    dialog.reject();
}

// Saving through the real file dialog, without the GPU: the three planes and
// the three plane films. Saving starts beside the DVT's folder, later in the
// folder of the last save.
TEST(Panel, SpeichernUeberDenDateidialog) {
    const test::TempOrdner ordner;
    schreibeSerie(rampe16x12x8(), ordner / "dvt");
    fs::create_directories(ordner / "aus");
    Programmfenster f({"kavoskop", "--ohne-metal"});
    f.modell.oeffnen(ordner / "dvt");
    warteAufArbeit(f.modell);
    ASSERT_TRUE(f.modell.vol());
    QWidget* w = f.inhalt();
    const auto menue = [w](const char* titel, const char* eintragText) {
        return [=] {
            QAction* a = eintrag(knopf(w, titel), eintragText);
            ASSERT_TRUE(a) << eintragText;
            a->trigger();
        };
    };

    // Where the questions start: beside the DVT, then where the last save went.
    f.antwort->antwort = ordner / "aus" / "erst.png";
    menue("Bild exportieren", "Drei Ebenen …")();
    f.antwort->antwort.reset();
    menue("Bild exportieren", "Drei Ebenen …")();
    ASSERT_EQ(f.antwort->fragen.size(), 2u);
    EXPECT_EQ(f.antwort->fragen[0].ordner, ordner.pfad());
    EXPECT_EQ(f.antwort->fragen[1].ordner, ordner / "aus");

    f.modell.setzeDateiwahl([&f](const Dateifrage& frage) { return zeigeDateidialog(frage, f.delegat.fenster()); });
    const std::vector<Speicherart> arten{
        {"Drei Ebenen", "png", menue("Bild exportieren", "Drei Ebenen …")},
        {"Fahrt axial", "mp4", menue("Film exportieren", "Fahrt axial …")},
        {"Fahrt koronal", "mp4", menue("Film exportieren", "Fahrt koronal …")},
        {"Fahrt sagittal", "mp4", menue("Film exportieren", "Fahrt sagittal …")},
    };
    for (const Speicherart& art : arten) pruefeSpeichern(f.modell, w, art, ordner / "aus");
    // A name with a dot but another extension still gets its own.
    test::Dialogbediener bediener;
    bediener.tippe("Fall 3.2");
    bediener.fuehreAus(menue("Bild exportieren", "Drei Ebenen …"));
    EXPECT_TRUE(ganzeDatei(ordner / "aus" / "Fall 3.2.png", "png"));
}

// A synthetic drag over the window and drop of file URLs.
void ziehe(QWidget* ziel, const QList<QUrl>& adressen, bool ablegen) {
    QMimeData daten;
    daten.setUrls(adressen);
    const QPoint mitte = ziel->rect().center();
    QDragEnterEvent betreten(mitte, Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ziel, &betreten);
    EXPECT_TRUE(betreten.isAccepted());
    if (ablegen) {
        QDropEvent ablage(QPointF(mitte), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ziel, &ablage);
        EXPECT_TRUE(ablage.isAccepted());
    }
}

TEST(Panel, AbgelegterOrdnerWirdGeoeffnetWaehrendEinesLadensNichts) {
    const test::TempOrdner ordner;
    Serie erste = rampe16x12x8();
    Serie zweite = erste;
    zweite.nz = 11;
    schreibeSerie(erste, ordner / "erste");
    schreibeSerie(zweite, ordner / "zweite");

    Programmfenster f({"kavoskop", "--ohne-metal"});
    auto* inhalt = static_cast<Inhalt*>(f.inhalt());
    const QUrl erstesUrl = QUrl::fromLocalFile(pfadText(ordner / "erste"));
    const QUrl zweitesUrl = QUrl::fromLocalFile(pfadText(ordner / "zweite"));

    // Hovering shows the outline; leaving takes it away.
    ziehe(inhalt, {erstesUrl}, false);
    EXPECT_TRUE(inhalt->ziel());
    QDragLeaveEvent verlassen;
    QApplication::sendEvent(inhalt, &verlassen);
    EXPECT_FALSE(inhalt->ziel());

    // Two folders dropped: the first one opens.
    ziehe(inhalt, {erstesUrl, zweitesUrl}, true);
    EXPECT_FALSE(inhalt->ziel());
    ASSERT_TRUE(f.modell.laedt());
    // Dropped during the load: nothing changes.
    ziehe(inhalt, {zweitesUrl}, true);
    warteAufArbeit(f.modell);
    ASSERT_TRUE(f.modell.vol());
    EXPECT_EQ(f.modell.vol()->nz, 8);
    EXPECT_FALSE(f.modell.laedt());

    // An address that is no local file: the loader's message.
    f.modell.setzeMeldung(std::nullopt);
    ziehe(inhalt, {QUrl("https://example.org/dvt")}, true);
    warteAufArbeit(f.modell);
    ASSERT_TRUE(f.modell.meldung());
    EXPECT_TRUE(f.modell.meldung()->startsWith("Es lassen sich nur Ordner und Dateien")) << f.modell.meldung()->toStdString();
    EXPECT_EQ(f.modell.vol()->nz, 8) << "the volume stays";
}

}  // namespace
}  // namespace kavoskop
