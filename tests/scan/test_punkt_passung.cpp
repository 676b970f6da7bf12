// The rigid point-pair fit against NumPy's SVD solution, its special cases,
// the spread test and the texts of a fit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include <glm/gtc/matrix_transform.hpp>

#include "hilfen.hpp"
#include "scan/horn_fit.hpp"
#include "scan/punkt_passung.hpp"

namespace kavoskop {
namespace {

// With w = 1 the shift in the fourth column takes effect. There is no divide by w, so this suits
// only matrices whose last row is (0, 0, 0, 1), which erwarteStarr checks.
glm::vec3 bewege(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// glm indexes the column first, so ist[s][z] is row z of column s. EXPECT instead of ASSERT lets
// one failure report every entry that is off.
void erwarteMatrix(const glm::mat4& ist, const glm::mat4& soll, float toleranz) {
    for (int s = 0; s < 4; ++s)
        for (int z = 0; z < 4; ++z) EXPECT_NEAR(ist[s][z], soll[s][z], toleranz) << "Spalte " << s << " Zeile " << z;
}

// A proper rotation: orthonormal columns, determinant +1, last row (0, 0, 0, 1).
void erwarteStarr(const glm::mat4& m) {
    const glm::mat3 r(m);
    const glm::mat3 rtr = glm::transpose(r) * r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(rtr[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
    // A mirror image also passes the orthonormality check above; only the sign of the determinant
    // tells it from a rotation.
    EXPECT_NEAR(glm::determinant(r), 1.0f, 1e-5f);
    EXPECT_EQ(glm::vec4(m[0][3], m[1][3], m[2][3], m[3][3]), glm::vec4(0, 0, 0, 1));
}

// Random sets of 3 to 200 pairs, turned, moved and disturbed, fitted here
// and with the SVD solution (Kabsch, with the reflection guard) in NumPy.
TEST(HornFit, GleichtDerSvdLoesungVonNumpy) {
    const test::TempOrdner ordner;
    // The fixed seed makes a run repeatable. The exact draws do not matter, since both solutions
    // are fitted to the same pairs.
    std::mt19937 zufall(42);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_real_distribution<float> gleich(-1.0f, 1.0f);
    // Read in parallel with rauschen by the same index: set 0 has 3 pairs without noise, set 5 has
    // 5 pairs with noise 3.0. A new size needs a noise value too.
    const int groessen[] = {3, 4, 7, 25, 200, 5, 60};
    const float rauschen[] = {0.0f, 0.01f, 0.5f, 0.2f, 1.0f, 3.0f, 0.05f};

    std::vector<std::vector<glm::vec3>> von, nach;
    std::ostringstream text;
    // Nine significant digits bring a float back unchanged from decimal text. With the default of
    // six, NumPy would fit slightly different points.
    text.precision(9);
    for (std::size_t s = 0; s < std::size(groessen); ++s) {
        const glm::vec3 achse = glm::normalize(glm::vec3(normal(zufall), normal(zufall), normal(zufall)));
        // The product is shift times turn, so a point is turned about the origin first and moved
        // afterwards. Angles stay within 3.1 rad either way, just short of a half turn.
        const glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(gleich(zufall) * 80, gleich(zufall) * 80, gleich(zufall) * 80)),
                                        gleich(zufall) * 3.1f, achse);
        std::vector<glm::vec3> a, b;
        for (int i = 0; i < groessen[s]; ++i) {
            // y runs from 15 to 65, which keeps the centroid away from the origin, so a fit that
            // failed to centre its points would show.
            const glm::vec3 p(gleich(zufall) * 30, gleich(zufall) * 25 + 40, gleich(zufall) * 10);
            a.push_back(p);
            // Noise goes on the target side only. Where it is not 0, no rigid motion fits exactly
            // and the rms has a real value to compare.
            b.push_back(bewege(m, p) + rauschen[s] * glm::vec3(normal(zufall), normal(zufall), normal(zufall)));
            text << s << " " << a.back().x << " " << a.back().y << " " << a.back().z << " " << b.back().x << " "
                 << b.back().y << " " << b.back().z << "\n";
        }
        von.push_back(a);
        nach.push_back(b);
    }
    const std::string daten = text.str();
    test::schreibeDatei(ordner / "paare.txt", daten.data(), daten.size());
    // Prints 13 numbers per set: the rotation row by row, the shift, then the rms. D flips the
    // last singular direction if the plain product would be a reflection. repr keeps the full
    // double precision.
    const std::string skript = R"(
import sys, numpy as np
d = np.loadtxt(sys.argv[1], dtype=np.float64)
for s in range(int(d[:, 0].max()) + 1):
    P = d[d[:, 0] == s, 1:4]; Q = d[d[:, 0] == s, 4:7]
    cp, cq = P.mean(0), Q.mean(0)
    U, S, Vt = np.linalg.svd((P - cp).T @ (Q - cq))
    D = np.diag([1.0, 1.0, np.sign(np.linalg.det(Vt.T @ U.T))])
    R = Vt.T @ D @ U.T
    t = cq - R @ cp
    rms = np.sqrt(np.mean(np.sum((P @ R.T + t - Q) ** 2, axis=1)))
    print(" ".join(repr(float(x)) for x in list(R.flatten()) + list(t) + [rms]))
)";
    std::istringstream aus(test::python(ordner.pfad(), skript, "'" + (ordner / "paare.txt").string() + "'"));
    for (std::size_t s = 0; s < std::size(groessen); ++s) {
        SCOPED_TRACE(s);
        double R[9], t[3], rms;
        for (double& x : R) aus >> x;
        for (double& x : t) aus >> x;
        aus >> rms;
        // Checked once after all 13 reads, because a failed extraction leaves the stream failed.
        // Missing script output stops the test here, before any value is compared.
        ASSERT_TRUE(aus);
        const auto fit = hornFit(von[s], nach[s]);
        ASSERT_TRUE(fit);
        // R is stored row by row while glm wants the column first, hence the swapped indices.
        for (int z = 0; z < 3; ++z)
            for (int sp = 0; sp < 3; ++sp) EXPECT_NEAR(fit->matrix[sp][z], R[3 * z + sp], 1e-5);
        // Looser than the rotation, because the shift is cq - R * cp: with a centroid about 40
        // from the origin, an error of 5e-6 in R already becomes 2e-4.
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(fit->matrix[3][a], t[a], 2e-4);
        // Absolute up to an rms of 1, relative above it: an rms of 4 may be off by 4e-5.
        EXPECT_NEAR(fit->rms, rms, 1e-5 * std::max(1.0, rms));
        erwarteStarr(fit->matrix);
    }
}

TEST(HornFit, Sonderfaelle) {
    const std::vector<glm::vec3> p = {{0, 0, 0}, {40, 0, 0}, {20, 30, 5}, {10, -8, 12}};
    // Identical lists: identity and rms 0.
    auto fit = hornFit(p, p);
    ASSERT_TRUE(fit);
    erwarteMatrix(fit->matrix, glm::mat4(1.0f), 1e-6f);
    // Exact on purpose: equal input must leave no rounding residue, although the matrix is allowed
    // 1e-6.
    EXPECT_EQ(fit->rms, 0.0f);

    // A shift by (10, 0, 0).
    std::vector<glm::vec3> verschoben;
    for (const auto& q : p) verschoben.push_back(q + glm::vec3(10, 0, 0));
    fit = hornFit(p, verschoben);
    erwarteMatrix(fit->matrix, glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)), 1e-5f);

    // A quarter turn about z.
    const glm::mat4 viertel = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1));
    std::vector<glm::vec3> gedreht;
    for (const auto& q : p) gedreht.push_back(bewege(viertel, q));
    fit = hornFit(p, gedreht);
    erwarteMatrix(fit->matrix, viertel, 1e-5f);
    EXPECT_LT(fit->rms, 0.001f);
    // A half turn, where the quaternion's scalar part is 0.
    const glm::mat4 halb = glm::rotate(glm::mat4(1.0f), glm::radians(180.0f), glm::vec3(1, 0, 0));
    // Without this the quarter-turn points would stay in front and be the ones paired with p.
    gedreht.clear();
    for (const auto& q : p) gedreht.push_back(bewege(halb, q));
    fit = hornFit(p, gedreht);
    erwarteMatrix(fit->matrix, halb, 1e-5f);

    // Only the first min(sizes) pairs count.
    std::vector<glm::vec3> laenger = verschoben;
    laenger.push_back({500, 500, 500});
    // Three points meet five, so the fourth pair and the far outlier must have no influence. The
    // three form a real triangle, which still fixes the rotation.
    fit = hornFit(std::span(p).first(3), laenger);
    erwarteMatrix(fit->matrix, glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)), 1e-5f);

    // Fewer than three pairs: no fit.
    EXPECT_FALSE(hornFit(std::span(p).first(2), verschoben));
    EXPECT_FALSE(hornFit(p, std::span(verschoben).first(2)));
}

// hornFit must return a result even where the rotation is not determined. Refusing such points is
// left to passePunkte, whose test expects an exception for them.
TEST(HornFit, EntarteteVerteilungenGebenEineEchteDrehung) {
    // All points in one place: any rotation fits; the result is still rigid
    // and moves the point onto its partner.
    const std::vector<glm::vec3> eins(3, glm::vec3(5, 6, 7));
    const std::vector<glm::vec3> ziel(3, glm::vec3(-1, 2, 30));
    auto fit = hornFit(eins, ziel);
    ASSERT_TRUE(fit);
    erwarteStarr(fit->matrix);
    EXPECT_LT(glm::length(bewege(fit->matrix, eins[0]) - ziel[0]), 1e-4f);
    EXPECT_LT(fit->rms, 1e-4f);
    // Points on one line: the turn about the line is free, the line must map.
    const std::vector<glm::vec3> linie = {{0, 0, 0}, {10, 0, 0}, {25, 0, 0}};
    // (10, 0, 0) turns to about (5.40, 0, -8.41) and lands at (8.40, 4, -3.41).
    const glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(3, 4, 5)), 1.0f, glm::vec3(0, 1, 0));
    std::vector<glm::vec3> bild;
    for (const auto& q : linie) bild.push_back(bewege(m, q));
    fit = hornFit(linie, bild);
    ASSERT_TRUE(fit);
    erwarteStarr(fit->matrix);
    EXPECT_LT(fit->rms, 1e-4f);
    // Compares mapped points and not the matrix, since many rotations differing by a turn about
    // the line are equally right.
    for (std::size_t i = 0; i < linie.size(); ++i) EXPECT_LT(glm::length(bewege(fit->matrix, linie[i]) - bild[i]), 1e-4f);
}

TEST(Breit, AbstandUndAbweichungVonDerLinie) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Fall {
        const char* was;
        std::vector<glm::vec3> punkte;
        bool breit;
    };
    // Height of an equilateral triangle with side 4, about 3.46. That is above the 3 mm accepted
    // further down, so this case must fail on its length alone.
    const float h4 = 4.0f * std::sqrt(3.0f) / 2.0f;
    // The cases bracket two limits. A longest distance of 4 mm is refused and 5 mm accepted;
    // beside the line, 2.9 mm is refused and exactly 3 mm accepted. NaN and fewer than three
    // points give false.
    const Fall faelle[] = {
        {"Dreieck mit 4 mm Seiten", {{0, 0, 0}, {4, 0, 0}, {2, h4, 0}}, false},
        {"40 mm, Mitte 2,9 mm daneben", {{0, 0, 0}, {20, 2.9f, 0}, {40, 0, 0}}, false},
        {"40 mm, Mitte 3,5 mm daneben", {{0, 0, 0}, {20, 3.5f, 0}, {40, 0, 0}}, true},
        {"40 mm, genau 3 mm daneben", {{0, 0, 0}, {20, 0, 3}, {40, 0, 0}}, true},
        {"weit verteilt", {{-25, 10, 0}, {0, 40, 3}, {25, 10, 0}}, true},
        {"5 mm lang, 3 mm hoch", {{0, 0, 0}, {5, 0, 0}, {2.5f, 3.1f, 0}}, true},
        {"keine Zahl", {{0, 0, 0}, {nan, 0, 0}, {20, 20, 0}}, false},
        {"zwei Punkte", {{0, 0, 0}, {30, 0, 0}}, false},
    };
    for (const Fall& f : faelle) EXPECT_EQ(breit(f.punkte), f.breit) << f.was;
}

TEST(PassePunkte, TexteUndFehler) {
    // Four points 10 mm from their centroid at the origin, which makes the rms of the scaled
    // copies below easy to predict.
    const std::vector<glm::vec3> scan = {{10, 0, 0}, {-10, 0, 0}, {0, 10, 0}, {0, -10, 0}};
    // Identical lists: "Punkte 0,00 mm"; extra volume points are not used.
    std::vector<glm::vec3> dvt = {scan[0], scan[1], scan[2], {90, 90, 90}, {-5, 3, 1}};
    auto p = passePunkte(std::span(scan).first(3), dvt);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->abweichung, "Punkte 0,00 mm");
    EXPECT_FALSE(p->warnung);
    erwarteMatrix(p->matrix, glm::mat4(1.0f), 1e-6f);

    // Volume points scaled by s about the centre: the best fit keeps the turn
    // and leaves every point (s - 1) * 10 mm off, so rms = (s - 1) * 10.
    struct Fall {
        float s;
        const char* abweichung;
        bool warnung;
    };
    for (const Fall f : {Fall{1.085f, "Punkte 0,85 mm", false}, Fall{1.29f, "Punkte 2,90 mm", false},
                         Fall{1.342f, "Punkte 3,42 mm", true}}) {
        std::vector<glm::vec3> gross;
        // For s = 1.29, (10, 0, 0) becomes (62.9, 60, 70), 12.9 mm from the new centre instead of
        // 10, leaving 2.9 mm. The common shift is absorbed by the fit.
        for (const auto& q : scan) gross.push_back(q * f.s + glm::vec3(50, 60, 70));
        p = passePunkte(scan, gross);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->abweichung, f.abweichung);
        ASSERT_EQ(p->warnung.has_value(), f.warnung);
        // The expected text contains 3,42, so it holds for the one warning case in the list;
        // another would need its own text.
        if (f.warnung) {
            EXPECT_EQ(*p->warnung,
                      "Die Punktpaare passen schlecht zusammen (mittlerer Abstand 3,42 mm). Bitte prüfen, ob die "
                      "Punkte in derselben Reihenfolge auf denselben Stellen sitzen.");
        }
    }

    // Too close on either side: the message, no fit.
    const std::vector<glm::vec3> eng = {{0, 0, 0}, {4, 0, 0}, {2, 3, 0}};
    // The first three points of scan form a wide triangle, so the error comes from eng, once as
    // the first list and once as the second.
    for (const auto& [a, b] : {std::pair{eng, scan}, std::pair{scan, eng}}) {
        try {
            passePunkte(a, b);
            ADD_FAILURE() << "kein Fehler";
        } catch (const PassungFehler& f) {
            EXPECT_STREQ(f.what(), kPunkteZuDicht);
        }
    }
    // The loop above compares only against the constant; this pins its wording, so a changed
    // message has to be changed here too.
    EXPECT_STREQ(kPunkteZuDicht,
                 "Die Punkte liegen zu dicht beieinander oder fast auf einer Linie. Damit lässt sich die Lage nicht "
                 "sicher bestimmen. Bitte drei Stellen wählen, die ein großes Dreieck bilden, zum Beispiel Molar "
                 "rechts, Schneidezahn, Molar links.");
    // Fewer than three pairs: nothing to do.
    EXPECT_FALSE(passePunkte(scan, std::span(scan).first(2)));
}

}  // namespace
}  // namespace kavoskop
