// The fine fit: pairing along normals on a volume with a flat step, the
// sampling of large scans, and the whole fit on the synthetic sample set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "hilfen.hpp"
#include "scan/feinpassung.hpp"
#include "scan/punkt_passung.hpp"

namespace kavoskop {
namespace {

// 64 x 64 x 16 voxels of 0.5 mm: value 1000 below z = 4 mm, -1000 above.
// With trilinear values the threshold 0 is crossed exactly at z = 4.
std::shared_ptr<Volumen> stufe() {
    auto vol = test::volumen(64, 64, 16, -1000, 0.5, 0.5, 0.5);
    for (int64_t z = 0; z < 8; ++z)
        for (int64_t y = 0; y < 64; ++y)
            for (int64_t x = 0; x < 64; ++x) test::wert(*vol, x, y, z) = 1000;
    return vol;
}

// A flat grid of nx * ny vertices `dx` and 0.2 mm apart at height z,
// starting at (x0, 2); normals +z, or -z when `unten`.
Netz flaeche(int nx, int ny, float z, bool unten = false, float x0 = 2.0f, float dx = 0.2f) {
    NetzListe<glm::vec3> p;
    NetzListe<uint32_t> index;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) p.emplace_back(x0 + dx * static_cast<float>(i), 2.0f + 0.2f * static_cast<float>(j), z);
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            const uint32_t a = static_cast<uint32_t>(j * nx + i), b = a + 1, c = a + static_cast<uint32_t>(nx),
                           d = c + 1;
            if (unten) index.insert(index.end(), {a, c, b, b, c, d});
            else index.insert(index.end(), {a, b, c, b, d, c});
        }
    return Netz(std::move(p), std::move(index));
}

// Two meshes side by side in one record.
Netz zusammen(const Netz& a, const Netz& b) {
    NetzListe<glm::vec3> p = a.punkte;
    p.insert(p.end(), b.punkte.begin(), b.punkte.end());
    NetzListe<uint32_t> index = a.index;
    for (uint32_t i : b.index) index.push_back(i + static_cast<uint32_t>(a.punkte.size()));
    return Netz(std::move(p), std::move(index));
}

std::vector<uint32_t> alle(const Netz& n) {
    std::vector<uint32_t> a(n.punkte.size());
    for (uint32_t i = 0; i < a.size(); ++i) a[i] = i;
    return a;
}

TEST(Feinpassung, PaareEntlangDerNormalenBisZweiMillimeter) {
    const auto vol = stufe();
    struct Fall {
        float hoehe;               // of the mesh; the surface is at z = 4
        std::optional<float> mittel;
    };
    for (const Fall f : {Fall{5.5f, 1.5f}, Fall{2.7f, 1.3f}, Fall{4.0f, 0.0f}, Fall{6.5f, std::nullopt},
                         Fall{1.5f, std::nullopt}}) {
        SCOPED_TRACE(f.hoehe);
        const Netz netz = flaeche(20, 20, f.hoehe);
        int richtung = 0;
        const auto paare = suchePaare(netz, alle(netz), glm::mat4(1.0f), *vol, 0.0f, richtung);
        ASSERT_EQ(paare.has_value(), f.mittel.has_value());
        // Normals point up, out of the dense side: the value falls along them.
        EXPECT_EQ(richtung, 1);
        if (!paare) continue;
        EXPECT_NEAR(paare->mittel, *f.mittel, 1e-4f);
        ASSERT_EQ(paare->von.size(), 320u);  // 80 % of 400
        for (std::size_t i = 0; i < paare->von.size(); ++i) {
            EXPECT_NEAR(paare->nach[i].z, 4.0f, 1e-4f);
            EXPECT_EQ(paare->nach[i].x, paare->von[i].x);
            EXPECT_EQ(paare->von[i].z, f.hoehe);
        }
    }
    // The placement moves the vertices: the same mesh at 2.5 mm, lifted by 1 mm.
    const Netz netz = flaeche(20, 20, 2.5f);
    int richtung = 0;
    const auto paare = suchePaare(netz, alle(netz), glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 1)), *vol,
                                  0.0f, richtung);
    ASSERT_TRUE(paare);
    EXPECT_NEAR(paare->mittel, 0.5f, 1e-4f);
    EXPECT_EQ(paare->von[0].z, 3.5f);
}

TEST(Feinpassung, RichtungFolgtDerMehrheitUndBleibtFest) {
    const auto vol = stufe();
    // 300 vertices with normals into the dense side, 180 with normals out.
    const Netz netz = zusammen(flaeche(20, 15, 4.6f, true), flaeche(15, 12, 4.6f, false, 8.0f));
    int richtung = 0;
    auto paare = suchePaare(netz, alle(netz), glm::mat4(1.0f), *vol, 0.0f, richtung);
    EXPECT_EQ(richtung, -1);
    ASSERT_TRUE(paare);
    // Only the majority pairs; the others' crossings are of the other kind.
    EXPECT_EQ(paare->von.size(), 240u);
    for (const glm::vec3& v : paare->von) EXPECT_LT(v.x, 6.0f);

    // A decided direction is kept as it is.
    richtung = 1;
    paare = suchePaare(netz, alle(netz), glm::mat4(1.0f), *vol, 0.0f, richtung);
    EXPECT_EQ(richtung, 1);
    ASSERT_TRUE(paare);
    EXPECT_EQ(paare->von.size(), 144u);
    for (const glm::vec3& v : paare->von) EXPECT_GE(v.x, 8.0f);
}

// The best pair count shows how many vertices were sampled: all of them below
// 12,000, else every k-th with k = count / 6,000. A plane 0.8 mm above the
// step settles onto it, where every sample pairs.
TEST(Feinpassung, StichprobeGrosserScans) {
    const auto vol = stufe();
    struct Fall {
        int nx, ny;
        float dx;
        std::optional<int> paare;
    };
    const Fall faelle[] = {
        {857, 7, 0.03f, 4799},     // 5,999 vertices: all
        {80, 75, 0.3f, 4800},      // 6,000: all (k = 1)
        {923, 13, 0.025f, 9599},   // 11,999: all
        {120, 100, 0.2f, 4800},    // 12,000: every second
        {20, 10, 0.2f, 160},       // 200: enough
        {199, 1, 0.1f, std::nullopt},  // 199: too few samples
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.nx * f.ny);
        // A single row has no triangles; its normals stay (0, 0, 1).
        const Netz netz = flaeche(f.nx, f.ny, 4.8f, false, 2.0f, f.dx);
        ASSERT_EQ(netz.punkte.size(), static_cast<std::size_t>(f.nx * f.ny));
        const auto fit = feinpassung(netz, glm::mat4(1.0f), *vol, 0.0f);
        ASSERT_EQ(fit.has_value(), f.paare.has_value());
        if (!fit) continue;
        EXPECT_EQ(fit->paare, *f.paare);
        EXPECT_NEAR(fit->vorher, 0.8f, 1e-4f);
        EXPECT_LT(fit->nachher, 0.001f);
        EXPECT_NEAR(fit->matrix[3][2], -0.8f, 1e-3f);
    }
}

TEST(Feinpassung, SchonBesteLageBleibtUnveraendert) {
    const auto vol = stufe();
    const Netz netz = flaeche(20, 20, 4.0f);
    std::vector<double> fortschritt;
    const glm::mat4 m0 = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, -0.25f, 0.0f));
    const auto fit = feinpassung(netz, m0, *vol, 0.0f, [&](double f) { fortschritt.push_back(f); });
    ASSERT_TRUE(fit);
    // Steps 1 to 3 run even without progress; the 4th ends the fit.
    EXPECT_EQ(fit->schritte, 4);
    EXPECT_EQ(fortschritt, (std::vector<double>{0.025, 0.05, 0.075, 0.1}));
    EXPECT_EQ(fit->nachher, fit->vorher);
    EXPECT_EQ(fit->matrix, m0);
    EXPECT_EQ(fit->paare, 320);
    EXPECT_EQ(feinAbweichung(*fit), "Abstand 0,00 mm");
    EXPECT_EQ(feinZusammenfassung(*fit), "Abstand zur Oberfläche 0.00 mm, vorher 0.00 mm, 320 Punktpaare");
    // 3 mm above the step, beyond the search along the normals: the capture
    // brings the plane down onto it.
    const auto gefangen = feinpassung(flaeche(20, 20, 7.0f), glm::mat4(1.0f), *vol, 0.0f);
    ASSERT_TRUE(gefangen);
    EXPECT_TRUE(gefangen->sicher);
    EXPECT_TRUE(gefangen->eingefangen);
    EXPECT_NEAR(gefangen->matrix[3][2], -3.0f, 0.01f);
    EXPECT_EQ(gefangen->vorher, 2.0f);
    // No surface at all: no pairs, no fit.
    EXPECT_FALSE(feinpassung(flaeche(20, 20, 7.0f), glm::mat4(1.0f), *vol, 5000.0f));
}

// A stop asked for during the fit ends it before the next pairing pass: set
// before the start no step is made, set at the report of step 2 no third.
TEST(Feinpassung, AbbruchVorDemNaechstenPaarungslauf) {
    const auto vol = stufe();
    const Netz netz = flaeche(20, 20, 4.0f);
    const glm::mat4 m0 = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, -0.25f, 0.0f));
    for (const std::size_t schritte : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(schritte);
        Abbruch abbruch{schritte == 0};
        std::vector<double> fortschritt;
        const auto melde = [&](double f) {
            fortschritt.push_back(f);
            if (fortschritt.size() == schritte) abbruch = true;
        };
        EXPECT_THROW(feinpassung(netz, m0, *vol, 0.0f, melde, &abbruch), Abgebrochen);
        EXPECT_EQ(fortschritt.size(), schritte);
    }
}

}  // namespace
}  // namespace kavoskop

#ifdef KAVOSKOP_MIT_BEISPIEL
#include "beispiel.hpp"

namespace kavoskop {
namespace {

// The synthetic sample set: five landmark pairs, each volume point off by
// 0.5 mm in a random direction, place the scan coarsely; the fine fit on the
// volume's automatic bone threshold must bring every vertex close to where
// the scan truly belongs.
TEST(Feinpassung, BeispielScanLandetAufSeinerWahrenLage) {
    const BeispielOptionen o = kleineBeispielOptionen();
    const auto vol = erzeugeBeispielVolumen(o);
    vol->berechneFenster();
    const BeispielScan scan = erzeugeBeispielScan(o);
    ASSERT_EQ(scan.landmarken.size(), 5u);

    const auto abstandZurWahrheit = [&](const glm::mat4& m) {
        double summe = 0;
        for (const glm::vec3& p : scan.netz->punkte) {
            const glm::vec3 d = glm::vec3(m * glm::vec4(p, 1.0f)) - glm::vec3(scan.scanZuVolumen * glm::vec4(p, 1.0f));
            summe += glm::dot(d, d);
        }
        return std::sqrt(summe / static_cast<double>(scan.netz->punkte.size()));
    };
    // Mean distance of the placed vertices from the true crown surface.
    const auto abstandZurKrone = [&](const glm::mat4& m) {
        double summe = 0;
        for (const glm::vec3& p : scan.netz->punkte)
            summe += std::fabs(beispielKronenFeld(o, glm::vec3(m * glm::vec4(p, 1.0f))));
        return summe / static_cast<double>(scan.netz->punkte.size());
    };
    std::printf("%zu Scanpunkte, Schwelle %.0f\n", scan.netz->punkte.size(), vol->schwelleAuto);

    // Several draws of the landmark errors.
    for (const unsigned saat : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(saat);
        std::mt19937 zufall(saat);
        std::normal_distribution<float> normal;
        std::vector<glm::vec3> punkteScan, punkteDVT;
        for (const BeispielLandmarke& l : scan.landmarken) {
            const glm::vec3 richtung = glm::normalize(glm::vec3(normal(zufall), normal(zufall), normal(zufall)));
            punkteScan.push_back(l.scan);
            punkteDVT.push_back(l.volumen + 0.5f * richtung);
        }
        const auto grob = passePunkte(punkteScan, punkteDVT);
        ASSERT_TRUE(grob);
        const auto fein = feinpassung(*scan.netz, grob->matrix, *vol, static_cast<float>(vol->schwelleAuto));
        ASSERT_TRUE(fein);

        const double vorherWahr = abstandZurWahrheit(grob->matrix), nachherWahr = abstandZurWahrheit(fein->matrix);
        const double vorherKrone = abstandZurKrone(grob->matrix), nachherKrone = abstandZurKrone(fein->matrix);
        std::printf("Ziehung %u: %s\n", saat, grob->abweichung.c_str());
        std::printf("  Abstand zur wahren Lage (RMS): vorher %.4f mm, nachher %.4f mm\n", vorherWahr, nachherWahr);
        std::printf("  Mittlerer Abstand zur Kronenoberfläche: vorher %.4f mm, nachher %.4f mm\n", vorherKrone,
                    nachherKrone);
        std::printf("  %s nach %d Schritten\n", feinZusammenfassung(*fein).c_str(), fein->schritte);

        EXPECT_LT(nachherWahr, 0.15);
        EXPECT_LT(nachherKrone, vorherKrone);
        EXPECT_LT(fein->nachher, fein->vorher);
    }
}


// Starts off the true placement, as hand-picked point pairs leave them: moved
// along each axis, turned about tilted axes through the crowns, and both.
// Each must end where a fit started at the truth itself ends (on 0.8 mm
// voxels that is about 0.12 mm from the truth), or, from far away, say that
// it found no sure place and keep the start.
TEST(Feinpassung, FaengtVersetzteStartsEin) {
    const BeispielOptionen o = kleineBeispielOptionen();
    const auto vol = erzeugeBeispielVolumen(o);
    vol->berechneFenster();
    const BeispielScan scan = erzeugeBeispielScan(o);
    const auto schwelle = static_cast<float>(vol->schwelleAuto);
    glm::vec3 mitte(0.0f);
    for (const glm::vec3& p : scan.netz->punkte) mitte += glm::vec3(scan.scanZuVolumen * glm::vec4(p, 1.0f));
    mitte /= static_cast<float>(scan.netz->punkte.size());
    const auto versetzt = [&](glm::vec3 weg, float grad, glm::vec3 achse) {
        return glm::translate(glm::mat4(1.0f), mitte + weg) *
               glm::rotate(glm::mat4(1.0f), glm::radians(grad), glm::normalize(achse)) *
               glm::translate(glm::mat4(1.0f), -mitte) * scan.scanZuVolumen;
    };
    // The farthest landmark between two placements.
    const auto abstand = [&](const glm::mat4& a, const glm::mat4& b) {
        float weiteste = 0.0f;
        for (const BeispielLandmarke& l : scan.landmarken)
            weiteste = std::max(weiteste, glm::length(glm::vec3(a * glm::vec4(l.scan, 1.0f)) -
                                                      glm::vec3(b * glm::vec4(l.scan, 1.0f))));
        return weiteste;
    };
    const auto ziel = feinpassung(*scan.netz, scan.scanZuVolumen, *vol, schwelle);
    ASSERT_TRUE(ziel);
    ASSERT_TRUE(ziel->sicher);
    EXPECT_FALSE(ziel->eingefangen);
    EXPECT_LT(abstand(ziel->matrix, scan.scanZuVolumen), 0.15f);

    struct Fall {
        glm::vec3 weg;  // mm
        float grad;
        glm::vec3 achse;
        bool nah;       // within a millimetre: the plain fit, no capture
    };
    const Fall faelle[] = {
        {{1, 0, 0}, 0, {0, 0, 1}, true},     {{0, -1, 0}, 0, {0, 0, 1}, true},  {{0, 0, 1}, 0, {0, 0, 1}, true},
        {{-5, 0, 0}, 0, {0, 0, 1}, false},   {{0, 5, 0}, 0, {0, 0, 1}, false},  {{0, 0, 5}, 0, {0, 0, 1}, false},
        {{0, 0, 0}, 3, {1, 1, 2}, false},    {{0, 0, 0}, 10, {2, -1, 1}, false},
        {{0, 0, 0}, -10, {1, 1, -3}, false}, {{2.5f, 0, 0}, 8, {1, 2, 2}, false},
        {{3, -3, 2}, 6, {-2, 1, 1}, false},  {{0, 4, -3}, 10, {1, -1, 1}, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << "weg " << f.weg.x << " " << f.weg.y << " " << f.weg.z << ", " << f.grad
                                        << " Grad");
        const auto fit = feinpassung(*scan.netz, versetzt(f.weg, f.grad, f.achse), *vol, schwelle);
        ASSERT_TRUE(fit);
        EXPECT_TRUE(fit->sicher);
        if (f.nah) {
            EXPECT_FALSE(fit->eingefangen);
        }
        EXPECT_LT(abstand(fit->matrix, ziel->matrix), 0.1f);
        EXPECT_LT(fit->nachher, fit->vorher);
    }

    // 15 mm and more away: the true place, or no sure place and the start kept.
    for (const glm::vec3 weg : {glm::vec3(15, 0, 0), glm::vec3(-8, 10, 5)}) {
        SCOPED_TRACE(testing::Message() << "weg " << weg.x << " " << weg.y << " " << weg.z);
        const glm::mat4 start = versetzt(weg, 0, {0, 0, 1});
        const auto fit = feinpassung(*scan.netz, start, *vol, schwelle);
        if (!fit) continue;  // no surface found at all: the message of a far start
        if (fit->sicher) {
            EXPECT_LT(abstand(fit->matrix, ziel->matrix), 0.1f);
        } else {
            EXPECT_EQ(fit->matrix, start);
        }
        std::printf("%.0f %.0f %.0f mm: %s\n", weg.x, weg.y, weg.z, fit->sicher ? "eingefangen" : "keine sichere Lage");
    }
}

}  // namespace
}  // namespace kavoskop
#endif
