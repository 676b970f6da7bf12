// Plane sections of a placed mesh and the nearest ray hit.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <glm/gtc/matrix_transform.hpp>

#include "scan/netz.hpp"

namespace kavoskop {
namespace {

// Octahedron |x| + |y| + |z| = r around the origin, outward triangles.
Netz oktaeder(float r) {
    NetzListe<glm::vec3> p = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
    NetzListe<uint32_t> i = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
    return Netz(std::move(p), std::move(i));
}

TEST(Schnitt, DreieckZwischenZVierUndSechs) {
    const Netz netz({{0, 0, 4}, {2, 0, 6}, {0, 2, 6}}, {0, 1, 2});
    const auto linien = netz.schnitt(Achse::z, 5.0f, glm::mat4(1.0f));
    // Midpoints of the two edges leaving the vertex at z = 4, in edge order.
    ASSERT_EQ(linien.size(), 2u);
    EXPECT_EQ(linien[0], glm::vec3(1, 0, 5));
    EXPECT_EQ(linien[1], glm::vec3(0, 1, 5));
    // Each axis picks its own coordinate.
    EXPECT_EQ(netz.schnitt(Achse::x, 1.0f, glm::mat4(1.0f)), (std::vector<glm::vec3>{{1, 0, 5}, {1, 1, 6}}));
    EXPECT_EQ(netz.schnitt(Achse::y, 1.0f, glm::mat4(1.0f)), (std::vector<glm::vec3>{{1, 1, 6}, {0, 1, 5}}));
}

TEST(Schnitt, EbeneDurchEineEcke) {
    const Netz netz = oktaeder(1.0f);
    // Through the top vertex: its neighbours all lie below, so nothing.
    EXPECT_TRUE(netz.schnitt(Achse::z, 1.0f, glm::mat4(1.0f)).empty());
    // Through the bottom vertex: the four triangles there each give a
    // segment of length 0 at the vertex.
    const auto linien = netz.schnitt(Achse::z, -1.0f, glm::mat4(1.0f));
    ASSERT_EQ(linien.size(), 8u);
    for (const glm::vec3& p : linien) EXPECT_EQ(p, glm::vec3(0, 0, -1));
    // Beyond the mesh: empty.
    EXPECT_TRUE(netz.schnitt(Achse::z, 1.5f, glm::mat4(1.0f)).empty());
    EXPECT_TRUE(netz.schnitt(Achse::x, -7.0f, glm::mat4(1.0f)).empty());
}

// The octahedron turned and moved: each section is a closed square in the
// plane whose corners, mapped back, satisfy |x| + |y| = r - |h|.
TEST(Schnitt, PlatzierterGeschlossenerKoerperGibtGeschlosseneLinien) {
    const float r = 10.0f;
    const Netz netz = oktaeder(r);
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(30, -5, 12));
    m = glm::rotate(m, glm::radians(30.0f), glm::vec3(0, 0, 1));
    const glm::mat4 zurueck = glm::inverse(m);
    for (const float h : {-7.5f, -2.0f, 0.3f, 4.0f, 9.0f}) {
        SCOPED_TRACE(h);
        const auto linien = netz.schnitt(Achse::z, 12.0f + h, m);
        ASSERT_EQ(linien.size(), 8u);  // four triangles cut, one segment each
        std::map<std::pair<long, long>, int> enden;
        for (const glm::vec3& p : linien) {
            EXPECT_NEAR(p.z, 12.0f + h, 1e-4f);
            const glm::vec3 lokal = glm::vec3(zurueck * glm::vec4(p, 1.0f));
            EXPECT_NEAR(std::fabs(lokal.x) + std::fabs(lokal.y), r - std::fabs(h), 1e-4f);
            ++enden[{std::lround(p.x * 1000), std::lround(p.y * 1000)}];
        }
        // Closed polyline: every end point is shared by exactly two segments.
        EXPECT_EQ(enden.size(), 4u);
        for (const auto& [punkt, anzahl] : enden) EXPECT_EQ(anzahl, 2);
    }
}

TEST(Treffer, NaechsterTrefferVorDemUrsprung) {
    // Two parallel triangles at z = 1 and z = 3, the second listed first.
    const Netz netz({{-1, -1, 3}, {2, -1, 3}, {-1, 2, 3}, {-1, -1, 1}, {2, -1, 1}, {-1, 2, 1}}, {0, 1, 2, 3, 4, 5});
    struct Fall {
        glm::vec3 ursprung, richtung;
        std::optional<glm::vec3> treffer;
    };
    const Fall faelle[] = {
        {{0.2f, 0.2f, 0}, {0, 0, 1}, glm::vec3(0.2f, 0.2f, 1)},    // nearest of two
        {{0.2f, 0.2f, 5}, {0, 0, -2}, glm::vec3(0.2f, 0.2f, 3)},   // direction need not be unit
        {{0.2f, 0.2f, 2}, {0, 0, 1}, glm::vec3(0.2f, 0.2f, 3)},    // behind the origin does not count
        {{0.2f, 0.2f, 1}, {0, 0, 1}, glm::vec3(0.2f, 0.2f, 3)},    // t = 0 does not count
        {{0.5f, 0.5f, 0}, {0, 0, 1}, glm::vec3(0.5f, 0.5f, 1)},    // on the hypotenuse
        {{1.6f, 1.6f, 0}, {0, 0, 1}, std::nullopt},                // beside the triangles
        {{0.2f, 0.2f, 4}, {0, 0, 1}, std::nullopt},                // away from them
        {{0.2f, 0.2f, 1}, {1, 0, 0}, std::nullopt},                // parallel
    };
    for (const Fall& f : faelle) {
        const auto t = netz.treffer(f.ursprung, f.richtung);
        ASSERT_EQ(t.has_value(), f.treffer.has_value()) << f.ursprung.x << " " << f.ursprung.z;
        if (t) {
            EXPECT_NEAR(t->x, f.treffer->x, 1e-6f);
            EXPECT_NEAR(t->y, f.treffer->y, 1e-6f);
            EXPECT_NEAR(t->z, f.treffer->z, 1e-6f);
        }
    }
    // A slanted ray through the octahedron hits the near face.
    const auto t = oktaeder(1.0f).treffer({0.1f, 0.1f, -5}, {0, 0, 1});
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->z, -0.8f, 1e-6f);
}

}  // namespace
}  // namespace kavoskop

#include "scan/scan_lage.hpp"

namespace kavoskop {
namespace {

glm::vec3 platziert(const glm::mat4& m, glm::vec3 p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

TEST(ScanLage, VerschiebenUndDrehenImVolumenrahmen) {
    // After a placement that turned the scan by 90 degrees about z, moving by
    // (1, 0, 0) moves it along the volume's x axis, not the scan's own.
    const glm::mat4 viertel = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0)),
                                          glm::radians(90.0f), glm::vec3(0, 0, 1));
    const glm::vec3 p(2, 3, 4);
    const glm::vec3 vorher = platziert(viertel, p);
    const glm::vec3 nachher = platziert(verschobeneLage(viertel, {1, 0, 0}), p);
    EXPECT_NEAR(nachher.x - vorher.x, 1.0f, 1e-5f);
    EXPECT_NEAR(nachher.y, vorher.y, 1e-5f);
    EXPECT_NEAR(nachher.z, vorher.z, 1e-5f);

    // A half turn about z around (10, 10, 0) maps the placed point (11, 10, 5) to (9, 10, 5).
    const glm::mat4 halb = gedrehteLage(glm::mat4(1.0f), {0, 0, 1}, 3.14159265f, {10, 10, 0});
    const glm::vec3 q = platziert(halb, {11, 10, 5});
    EXPECT_NEAR(q.x, 9.0f, 1e-5f);
    EXPECT_NEAR(q.y, 10.0f, 1e-5f);
    EXPECT_NEAR(q.z, 5.0f, 1e-5f);
    // The turn acts after the placement: a placed point turns, not the scan point.
    const glm::mat4 lage = gedrehteLage(viertel, {1, 0, 0}, glm::radians(90.0f), vorher);
    const glm::vec3 fest = platziert(lage, p);  // the centre itself stays
    EXPECT_NEAR(glm::length(fest - vorher), 0.0f, 1e-5f);
    const glm::vec3 r = platziert(lage, p + glm::vec3(1, 0, 0)) - vorher;  // scan x → volume y → volume z
    EXPECT_NEAR(r.x, 0.0f, 1e-5f);
    EXPECT_NEAR(r.y, 0.0f, 1e-5f);
    EXPECT_NEAR(r.z, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace kavoskop
