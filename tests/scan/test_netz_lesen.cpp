// The scan readers: files written by VTK and Open3D, every prefix of them,
// the size limits and messages of ladeNetz, and the PLY header rules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <sstream>

#include "hilfen.hpp"
#include "scan/netz_lesen.hpp"

namespace kavoskop {
namespace {

using test::bytesVon;
using test::haenge;
using test::stlBinaer;

// Message of the NetzFehler that reading `daten` throws, or "" for a mesh.
std::string fehlerVon(std::span<const uint8_t> daten) {
    try {
        leseNetz(daten);
        return "";
    } catch (const NetzFehler& f) {
        return f.what();
    }
}

std::string ladeFehler(const std::filesystem::path& pfad) {
    try {
        ladeNetz(pfad);
        return "";
    } catch (const NetzFehler& f) {
        return f.what();
    }
}

// ------------------------------------------------------------------ peers

// A small mesh on a grid of 1/8 mm, so every writer's text form is exact:
// 24 points, triangles and, for PLY, quads and pentagons. The last polygon
// ends on a one-digit index (see the prefix test).
struct Quelle {
    std::vector<glm::vec3> punkte;
    std::vector<std::vector<uint32_t>> polygone;

    std::vector<std::vector<uint32_t>> dreiecke() const {
        std::vector<std::vector<uint32_t>> d;
        for (const auto& p : polygone)
            if (p.size() == 3) d.push_back(p);
        return d;
    }
};

Quelle quelle() {
    Quelle q;
    std::mt19937 zufall(7);
    std::uniform_int_distribution<int> gitter(-400, 400);
    for (int i = 0; i < 24; ++i)
        q.punkte.emplace_back(static_cast<float>(gitter(zufall)) / 8.0f, static_cast<float>(gitter(zufall)) / 8.0f,
                              static_cast<float>(gitter(zufall)) / 8.0f);
    std::uniform_int_distribution<uint32_t> nr(0, 23);
    for (int k = 0; k < 14; ++k) {
        const std::size_t ecken = k % 4 == 1 ? 4 : (k % 4 == 3 ? 5 : 3);
        std::vector<uint32_t> p;
        while (p.size() < ecken) {
            const uint32_t i = nr(zufall);
            if (std::find(p.begin(), p.end(), i) == p.end()) p.push_back(i);
        }
        q.polygone.push_back(p);
    }
    q.polygone.push_back({20, 11, 5});
    return q;
}

// Writes the source mesh with VTK (STL text and binary, PLY text and binary
// little-endian with colours and polygons) and Open3D (binary STL, PLY text
// and binary with double coordinates, normals and colours).
void schreibeMitPeers(const std::filesystem::path& ordner, const Quelle& q) {
    std::ostringstream netz;
    netz << q.punkte.size() << "\n";
    for (const auto& p : q.punkte) netz << p.x << " " << p.y << " " << p.z << "\n";
    for (const auto& f : q.polygone) {
        for (uint32_t i : f) netz << i << " ";
        netz << "\n";
    }
    const std::string text = netz.str();
    test::schreibeDatei(ordner / "netz.txt", text.data(), text.size());
    const std::string skript = R"(
import sys, numpy as np, vtk, open3d as o3d
ordner = sys.argv[1]
zeilen = open(ordner + "/netz.txt").read().split("\n")
n = int(zeilen[0])
punkte = np.array([[float(w) for w in z.split()] for z in zeilen[1:1 + n]])
polys = [[int(w) for w in z.split()] for z in zeilen[1 + n:] if z.strip()]
dreiecke = [p for p in polys if len(p) == 3]

def polydaten(flaechen):
    pts = vtk.vtkPoints()
    for p in punkte: pts.InsertNextPoint(*p)
    zellen = vtk.vtkCellArray()
    for f in flaechen:
        zellen.InsertNextCell(len(f))
        for i in f: zellen.InsertCellPoint(i)
    pd = vtk.vtkPolyData(); pd.SetPoints(pts); pd.SetPolys(zellen)
    return pd

for text in (True, False):
    w = vtk.vtkSTLWriter(); w.SetInputData(polydaten(dreiecke))
    w.SetFileName(f"{ordner}/vtk_{'text' if text else 'binaer'}.stl")
    w.SetFileTypeToASCII() if text else w.SetFileTypeToBinary()
    assert w.Write() == 1

pd = polydaten(polys)
farben = vtk.vtkUnsignedCharArray(); farben.SetNumberOfComponents(3); farben.SetName("Farben")
for i in range(n): farben.InsertNextTuple3(i % 256, 7, 200)
pd.GetPointData().SetScalars(farben)
for text in (True, False):
    w = vtk.vtkPLYWriter(); w.SetInputData(pd); w.SetArrayName("Farben")
    w.SetFileName(f"{ordner}/vtk_{'text' if text else 'binaer'}.ply")
    if text: w.SetFileTypeToASCII()
    else: w.SetFileTypeToBinary(); w.SetDataByteOrderToLittleEndian()
    assert w.Write() == 1

m = o3d.geometry.TriangleMesh()
m.vertices = o3d.utility.Vector3dVector(punkte)
m.triangles = o3d.utility.Vector3iVector(np.array(dreiecke, dtype=np.int32))
m.compute_vertex_normals()
m.vertex_colors = o3d.utility.Vector3dVector(np.full((n, 3), 0.5))
assert o3d.io.write_triangle_mesh(f"{ordner}/o3d_binaer.stl", m, write_ascii=False)
assert o3d.io.write_triangle_mesh(f"{ordner}/o3d_text.ply", m, write_ascii=True)
assert o3d.io.write_triangle_mesh(f"{ordner}/o3d_binaer.ply", m, write_ascii=False)
)";
    test::python(ordner, skript, "'" + ordner.string() + "'");
}

// The peer files are written once for the tests that read them.
class PeerDateien : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ordner_.emplace();
        schreibeMitPeers(*ordner_, quelle());
    }
    static void TearDownTestSuite() { ordner_.reset(); }
    static inline std::optional<test::TempOrdner> ordner_;
};

// What each written file must read as: STL gives three new points per
// triangle, PLY keeps the vertex list and splits polygons as fans.
Netz erwartet(const Quelle& q, bool stl, bool nurDreiecke) {
    const auto flaechen = nurDreiecke ? q.dreiecke() : q.polygone;
    NetzListe<glm::vec3> punkte;
    NetzListe<uint32_t> index;
    if (!stl) punkte.assign(q.punkte.begin(), q.punkte.end());
    for (const auto& f : flaechen) {
        for (std::size_t j = 1; j + 1 < f.size(); ++j) {
            for (uint32_t i : {f[0], f[j], f[j + 1]}) {
                if (stl) {
                    index.push_back(static_cast<uint32_t>(punkte.size()));
                    punkte.push_back(q.punkte[i]);
                } else {
                    index.push_back(i);
                }
            }
        }
    }
    return Netz(std::move(punkte), std::move(index));
}

struct PeerDatei {
    const char* name;
    bool stl;
    bool nurDreiecke;
    bool text;
};

constexpr PeerDatei kPeerDateien[] = {
    {"vtk_text.stl", true, true, true},     {"vtk_binaer.stl", true, true, false},
    {"o3d_binaer.stl", true, true, false},  {"vtk_text.ply", false, false, true},
    {"vtk_binaer.ply", false, false, false}, {"o3d_text.ply", false, true, true},
    {"o3d_binaer.ply", false, true, false},
};

TEST_F(PeerDateien, GebenDieselbenDreiecke) {
    const Quelle q = quelle();
    for (const PeerDatei& d : kPeerDateien) {
        SCOPED_TRACE(d.name);
        const auto netz = ladeNetz(*ordner_ / d.name);
        const Netz soll = erwartet(q, d.stl, d.nurDreiecke);
        ASSERT_EQ(netz->punkte.size(), soll.punkte.size());
        EXPECT_EQ(netz->punkte, soll.punkte);
        EXPECT_EQ(netz->index, soll.index);
        EXPECT_EQ(netz->normalen.size(), netz->punkte.size());
    }
}

// Every prefix of every peer file either fails with a message or, for text
// forms, gives whole triangles that the full file also has: never a crash,
// never half a triangle. Formats with counts (binary STL, PLY) read nothing
// but the whole file.
TEST_F(PeerDateien, JedesPraefixScheitertSauberOderLiestGanzeDreiecke) {
    for (const PeerDatei& d : kPeerDateien) {
        SCOPED_TRACE(d.name);
        const auto datei = test::liesDatei(*ordner_ / d.name);
        const Netz ganz = leseNetz(bytesVon(datei));
        int gelesen = 0;
        for (std::size_t laenge = 0; laenge < datei.size(); ++laenge) {
            const std::span<const uint8_t> praefix(reinterpret_cast<const uint8_t*>(datei.data()), laenge);
            std::optional<Netz> netz;
            try {
                netz = leseNetz(praefix);
            } catch (const NetzFehler& f) {
                EXPECT_EQ(std::string(f.what()), kNetzKeinFormat) << laenge;
                continue;
            }
            ++gelesen;
            ASSERT_TRUE(d.text) << "binary prefix of " << laenge << " bytes read";
            if (!d.stl) {
                // Only the missing line end or trailing space may be cut.
                EXPECT_EQ(netz->punkte, ganz.punkte) << laenge;
                EXPECT_EQ(netz->index, ganz.index) << laenge;
                continue;
            }
            ASSERT_EQ(netz->punkte.size() % 3, 0u);
            ASSERT_LE(netz->punkte.size(), ganz.punkte.size());
            // The last number read may be a cut-off copy of the full one.
            for (std::size_t i = 0; i + 1 < netz->punkte.size(); ++i) ASSERT_EQ(netz->punkte[i], ganz.punkte[i]) << laenge;
            const std::size_t letzter = netz->punkte.size() - 1;
            EXPECT_EQ(netz->punkte[letzter].x, ganz.punkte[letzter].x);
            EXPECT_EQ(netz->punkte[letzter].y, ganz.punkte[letzter].y);
        }
        if (!d.text) {
            EXPECT_EQ(gelesen, 0);
        }
    }
}

// ------------------------------------------------------------ ladeNetz

TEST(NetzLesen, GroesseUndLesbarkeitMitIhrenMeldungen) {
    const test::TempOrdner ordner;
    const auto duenn = [&](const std::string& name, off_t groesse) {
        const auto pfad = ordner / name;
        const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, groesse), 0);
        ::close(fd);
        return pfad;
    };
    // Sparse files: nothing of their size is written to disk.
    EXPECT_EQ(ladeFehler(duenn("gross.stl", 800'000'001)), kNetzZuGross);
    // One byte less is read; all zeros hold no triangle.
    EXPECT_EQ(ladeFehler(duenn("grenze.stl", 800'000'000)), kNetzKeinFormat);

    const std::string kurz = stlBinaer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).substr(0, 84);
    test::schreibeDatei(ordner / "kurz.stl", kurz.data(), kurz.size());
    EXPECT_EQ(ladeFehler(ordner / "kurz.stl"), kNetzNichtLesbar);
    EXPECT_EQ(ladeFehler(duenn("leer.stl", 0)), kNetzNichtLesbar);
    EXPECT_EQ(ladeFehler(ordner / "fehlt.stl"), kNetzNichtLesbar);
    EXPECT_EQ(ladeFehler(ordner.pfad()), kNetzNichtLesbar);  // a folder
    const std::string muell(85, 'x');
    test::schreibeDatei(ordner / "muell.stl", muell.data(), muell.size());
    EXPECT_EQ(ladeFehler(ordner / "muell.stl"), kNetzKeinFormat);
}

TEST(NetzLesen, KoordinatenAbEinerMillionOderNaNSindUngueltig) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Fall {
        float wert;
        bool gueltig;
    };
    const Fall faelle[] = {{999'999.9f, true}, {-999'999.9f, true}, {1'000'000.0f, false},
                           {-1'000'000.0f, false}, {nan, false}, {std::numeric_limits<float>::infinity(), false}};
    for (const Fall& f : faelle) {
        const std::string stl = stlBinaer({{0, 0, 0}, {1, 0, 0}, {0, 1, f.wert}});
        EXPECT_EQ(fehlerVon(bytesVon(stl)), f.gueltig ? "" : kNetzKoordinaten) << f.wert;
    }
    // Text forms: numbers beyond the float range and "inf" are no coordinates.
    const char* texte[] = {
        "solid a\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 1e50\nendsolid\n",
        "solid a\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 -inf\nendsolid\n",
        "solid a\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 nan\nendsolid\n",
        ("ply\nformat ascii 1.0\nelement vertex 3\nproperty double x\nproperty double y\nproperty double z\n"
         "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 1e300\n3 0 1 2\n"),
    };
    for (const char* t : texte) EXPECT_EQ(fehlerVon(bytesVon(t)), kNetzKoordinaten) << t;
    // A double beyond the float range in a binary PLY, too.
    std::string ply =
        "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty double x\nproperty double y\n"
        "property double z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    for (double w : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1e300}) haenge<double>(ply, w);
    haenge<uint8_t>(ply, 3);
    for (int32_t i : {0, 1, 2}) haenge<int32_t>(ply, i);
    EXPECT_EQ(fehlerVon(bytesVon(ply)), kNetzKoordinaten);
}

// ------------------------------------------------------------ STL

TEST(NetzLesen, BinaeresStlDuldetBis1023BytesAmEnde) {
    const NetzListe<glm::vec3> ecken = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {3, 0, 0}, {0, 4, 5}};
    struct Fall {
        long extra;  // bytes beyond 84 + 50 n; negative: missing
        bool binaer;
    };
    for (const Fall f : {Fall{0, true}, Fall{1, true}, Fall{1023, true}, Fall{1024, false}, Fall{-1, false}}) {
        std::string stl = stlBinaer(ecken, f.extra > 0 ? static_cast<std::size_t>(f.extra) : 0);
        if (f.extra < 0) stl.pop_back();
        const auto netz = leseSTLBinaer(bytesVon(stl));
        ASSERT_EQ(netz.has_value(), f.binaer) << f.extra;
        if (netz) {
            EXPECT_EQ(netz->punkte, ecken);
            EXPECT_EQ(netz->index, (NetzListe<uint32_t>{0, 1, 2, 3, 4, 5}));
        } else {
            // The text reader then finds nothing either.
            EXPECT_EQ(fehlerVon(bytesVon(stl)), kNetzKeinFormat);
        }
    }
    // A count of 0 or above 12,000,000 is refused whatever the size.
    std::string null = stlBinaer(std::vector<glm::vec3>{});
    null.append(50, ' ');
    EXPECT_FALSE(leseSTLBinaer(bytesVon(null)));
    std::string riesig = stlBinaer(ecken);
    const uint32_t n = 12'000'001;
    std::memcpy(riesig.data() + 80, &n, 4);
    EXPECT_FALSE(leseSTLBinaer(bytesVon(riesig)));
}

TEST(NetzLesen, TextStlZeilenregeln) {
    const std::string stl =
        "solid teil\r\n"
        "  facet normal 0 0 1\r\n"
        "\touter loop\n"
        "\t  vertex   1 2 3  \t\n"            // runs of spaces, trailing tab: read
        "    vertex 4 5 6 7\r"                // more than four words: read
        "    vertex +7.5 -8e0 9\n"            // signs and exponents
        "    VERTEX 1 1 1\n"                  // other case: ignored
        "  endloop\nendfacet\n"
        "facet normal 0 0 1\n outer loop\n"
        "    vertexartig 13 14 15\n"          // begins with \"vertex\": read
        "    vertex 16 17 18\n"
        "    vertex 19 20 21\n"
        "  endloop\nendfacet\nendsolid\n";
    const auto netz = leseSTLText(bytesVon(stl));
    ASSERT_TRUE(netz);
    const NetzListe<glm::vec3> soll = {{1, 2, 3},    {4, 5, 6},    {7.5f, -8, 9},
                                       {13, 14, 15}, {16, 17, 18}, {19, 20, 21}};
    EXPECT_EQ(netz->punkte, soll);
    // Vertex lines without facets are read in threes.
    EXPECT_TRUE(leseSTLText(bytesVon("vertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\n")));
    // A point count that is no multiple of three is no mesh.
    EXPECT_FALSE(leseSTLText(bytesVon("vertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nvertex 1 1 1\n")));
    EXPECT_FALSE(leseSTLText(bytesVon("solid\nendsolid\n")));
}

// A vertex line that is no point, or a facet without exactly three, makes the
// file unreadable: skipping it would regroup the later corners across facets.
TEST(NetzLesen, TextStlMitBeschaedigterFacetIstUnlesbar) {
    auto facet = [](const std::string& ecken) {
        return "facet normal 0 0 1\nouter loop\n" + ecken + "endloop\nendfacet\n";
    };
    const std::string gut = facet("vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n");
    auto acht = [&](const std::string& vierte) {
        std::string t = "solid s\n";
        for (int i = 0; i < 8; ++i) t += i == 3 ? vierte : gut;
        return t + "endsolid s\n";
    };
    ASSERT_TRUE(leseSTLText(bytesVon(acht(gut))));
    EXPECT_EQ(leseSTLText(bytesVon(acht(gut)))->dreiecke(), 8u);
    const struct {
        const char* name;
        std::string text;
    } faelle[] = {
        {"keine Zahl", acht(facet("vertex 0 0 0\nvertex 1 x 0\nvertex 0 1 0\n"))},
        {"zwei Koordinaten", acht(facet("vertex 0 0 0\nvertex 1 0\nvertex 0 1 0\n"))},
        {"Tabulatoren trennen nicht", acht(facet("vertex 0 0 0\nvertex\t1\t0\t0\nvertex 0 1 0\n"))},
        {"zwei Ecken", acht(facet("vertex 0 0 0\nvertex 1 0 0\n"))},
        {"vier Ecken", acht(facet("vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 1 1 0\n"))},
        {"zwei und vier", acht(facet("vertex 0 0 0\nvertex 1 0 0\n") + facet("vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 1 1 0\n"))},
        {"in einer Facette abgeschnitten", "solid s\n" + gut + "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"},
    };
    for (const auto& f : faelle) EXPECT_FALSE(leseSTLText(bytesVon(f.text))) << f.name;
}

TEST(NetzLesen, TextStlMitPassenderZahlBeiByte80WirdBinaerGelesen) {
    // A text STL of exactly 84 + 50 * 2 bytes whose bytes 80 … 83 happen to
    // hold the count 2: the binary reader comes first and takes it.
    std::string text = "solid x";
    text.resize(80, ' ');
    text += std::string("\x02\0\0\0", 4);
    const std::string facette = "\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n";
    text += facette;
    text.resize(184, ' ');
    ASSERT_EQ(text.size(), 84u + 50u * 2u);
    const auto binaer = leseSTLBinaer(bytesVon(text));
    ASSERT_TRUE(binaer);
    EXPECT_EQ(binaer->punkte.size(), 6u);
    EXPECT_EQ(leseSTLText(bytesVon(text))->punkte.size(), 3u);  // what the text says
    // leseNetz follows the binary reading: its points are the text's bytes
    // taken as floats, which here include huge values.
    EXPECT_EQ(fehlerVon(bytesVon(text)), kNetzKoordinaten);
}

// ------------------------------------------------------------ PLY

std::string plyKopf(const std::string& format, const std::string& vertex, int vertices, const std::string& face,
                    int faces) {
    return "ply\nformat " + format + " 1.0\ncomment test\nelement vertex " + std::to_string(vertices) + "\n" +
           vertex + "element face " + std::to_string(faces) + "\n" + face + "end_header\n";
}

const std::string kXYZ = "property float x\nproperty float y\nproperty float z\n";
const std::string kEcken = "property list uchar int vertex_indices\n";
const std::string kVierPunkte = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";

TEST(NetzLesen, PlyKopfUndFlaechenregeln) {
    std::string polygon65 = "65";
    for (int i = 0; i < 65; ++i) polygon65 += " " + std::to_string(i % 4);
    std::string polygon64 = "64";
    NetzListe<uint32_t> facher64;
    for (int i = 0; i < 64; ++i) polygon64 += " " + std::to_string(i % 4);
    for (uint32_t j = 1; j + 1 < 64; ++j)
        for (uint32_t i : {0u, j % 4, (j + 1) % 4}) facher64.push_back(i);

    struct Fall {
        const char* was;
        std::string datei;
        std::optional<NetzListe<uint32_t>> index;  // absent: unreadable
    };
    const std::vector<Fall> faelle = {
        {"Viereck als Faecher", plyKopf("ascii", kXYZ, 4, kEcken, 1) + kVierPunkte + "4 0 1 2 3\n",
         NetzListe<uint32_t>{0, 1, 2, 0, 2, 3}},
        {"Kopf mit CR LF",
         "ply\r\nformat ascii 1.0\r\nelement vertex 4\r\nproperty float x\r\nproperty float y\r\nproperty float "
         "z\r\nelement face 1\r\nproperty list uchar int vertex_indices\r\nend_header\r\n" +
             kVierPunkte + "4 0 1 2 3\r\n",
         NetzListe<uint32_t>{0, 1, 2, 0, 2, 3}},
        {"vertex_index", plyKopf("ascii", kXYZ, 4, "property list uchar int vertex_index\n", 1) + kVierPunkte +
                             "3 3 2 1\n",
         NetzListe<uint32_t>{3, 2, 1}},
        {"64 Ecken", plyKopf("ascii", kXYZ, 4, kEcken, 1) + kVierPunkte + polygon64 + "\n", facher64},
        {"65 Ecken", plyKopf("ascii", kXYZ, 4, kEcken, 1) + kVierPunkte + polygon65 + "\n", std::nullopt},
        {"Ecke gleich Punktzahl", plyKopf("ascii", kXYZ, 4, kEcken, 1) + kVierPunkte + "3 0 1 4\n", std::nullopt},
        {"zwei Ecken", plyKopf("ascii", kXYZ, 4, kEcken, 1) + kVierPunkte + "2 0 1\n", std::nullopt},
        {"Big Endian", plyKopf("binary_big_endian", kXYZ, 4, kEcken, 1) + kVierPunkte + "3 0 1 2\n", std::nullopt},
        {"keine Flaeche", plyKopf("ascii", kXYZ, 4, kEcken, 0) + kVierPunkte, std::nullopt},
        {"kein z", plyKopf("ascii", "property float x\nproperty float y\n", 4, kEcken, 1) + kVierPunkte + "3 0 1 2\n",
         std::nullopt},
        {"zwei Eckenlisten", plyKopf("ascii", kXYZ, 4, kEcken + kEcken, 1) + kVierPunkte + "3 0 1 2 3 0 1 2\n",
         std::nullopt},
        {"kein end_header", "ply\nformat ascii 1.0\nelement vertex 4\n" + kXYZ + "element face 1\n" + kEcken +
                                kVierPunkte + "3 0 1 2\n",
         std::nullopt},
        {"zu wenige Flaechenzeilen", plyKopf("ascii", kXYZ, 4, kEcken, 2) + kVierPunkte + "3 0 1 2\n          \n",
         std::nullopt},
        {"Flaechen-Eigenschaft ohne Typ", plyKopf("ascii", kXYZ, 4, kEcken + "property\n", 1) + kVierPunkte + "3 0 1 2\n",
         std::nullopt},
        // Scalars and other lists before the corners are stepped over; other
        // elements' properties are ignored, their data is not expected.
        {"Skalar und Liste vor den Ecken",
         plyKopf("ascii", kXYZ, 4, "property uchar flags\nproperty list uchar float tex\n" + kEcken, 1) +
             kVierPunkte + "7 2 0.5 0.25 3 1 2 3\n",
         NetzListe<uint32_t>{1, 2, 3}},
        {"Liste mit 1025 Werten",
         plyKopf("ascii", kXYZ, 4, "property list int float tex\n" + kEcken, 1) + kVierPunkte + "1025 " +
             std::string(1025 * 2, ' ') + "3 1 2 3\n",
         std::nullopt},
        {"anderes Element im Kopf",
         "ply\nformat ascii 1.0\nelement vertex 4\n" + kXYZ +
             "element material 0\nproperty uchar red\nelement face 1\n" + kEcken + "end_header\n" + kVierPunkte +
             "3 0 1 2\n",
         NetzListe<uint32_t>{0, 1, 2}},
        // Element order in the header does not matter: faces follow vertices.
        {"Flaechen zuerst im Kopf",
         "ply\nformat ascii 1.0\nelement face 1\n" + kEcken + "element vertex 4\n" + kXYZ + "end_header\n" +
             kVierPunkte + "3 0 1 2\n",
         NetzListe<uint32_t>{0, 1, 2}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const auto netz = lesePLY(bytesVon(f.datei));
        ASSERT_EQ(netz.has_value(), f.index.has_value());
        if (netz) {
            EXPECT_EQ(netz->index, *f.index);
        }
    }
}

TEST(NetzLesen, PlyNimmtXYZNachIhrerStelleImKopf) {
    const std::string kopf = plyKopf("ascii",
                                     "property float nx\nproperty float ny\nproperty float nz\nproperty float x\n"
                                     "property float y\nproperty float z\nproperty float x\n",
                                     3, kEcken, 1);
    const auto netz = lesePLY(bytesVon(kopf + "0 0 1 1 2 3 99\n0 0 1 4 5 6 99\n0 0 1 7 8 9 99\n3 0 1 2\n"));
    ASSERT_TRUE(netz);
    EXPECT_EQ(netz->punkte, (NetzListe<glm::vec3>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    // A vertex line without a word at the position of z is unreadable.
    EXPECT_FALSE(lesePLY(bytesVon(kopf + "0 0 1 1 2\n0 0 1 4 5 6\n0 0 1 7 8 9\n3 0 1 2\n")));
}

// Binary little-endian body with the given vertex and face bytes.
std::string plyBinaer(const std::string& vertexKopf, int vertices, const std::string& faceKopf, int faces,
                      const std::string& koerper) {
    return plyKopf("binary_little_endian", vertexKopf, vertices, faceKopf, faces) + koerper;
}

TEST(NetzLesen, BinaeresPlyTypenUndGrenzen) {
    // Vertex record: uchar, float x, double y, float z, short: 1 + 4 + 8 + 4 + 2 bytes.
    const std::string vkopf =
        "property uchar q\nproperty float x\nproperty double y\nproperty float32 z\nproperty short s\n";
    std::string punkte;
    for (int i = 0; i < 4; ++i) {
        haenge<uint8_t>(punkte, 0x0D);  // a carriage return right after the header
        haenge<float>(punkte, 1.5f * static_cast<float>(i));
        haenge<double>(punkte, -2.25 * i);
        haenge<float>(punkte, 0.5f + static_cast<float>(i));
        haenge<int16_t>(punkte, 0);
    }
    const NetzListe<glm::vec3> soll = {{0, 0, 0.5f}, {1.5f, -2.25f, 1.5f}, {3, -4.5f, 2.5f}, {4.5f, -6.75f, 3.5f}};

    const auto flaeche = [](auto zaehl, auto... ecken) {
        std::string s;
        haenge(s, zaehl);
        (haenge(s, ecken), ...);
        return s;
    };
    struct Fall {
        const char* was;
        std::string faceKopf;
        std::string flaechen;
        int faces;
        std::optional<NetzListe<uint32_t>> index;
    };
    const std::vector<Fall> faelle = {
        {"uchar/int", kEcken, flaeche(uint8_t{4}, int32_t{0}, int32_t{1}, int32_t{2}, int32_t{3}), 1,
         NetzListe<uint32_t>{0, 1, 2, 0, 2, 3}},
        {"ushort/uchar", "property list ushort uchar vertex_indices\n", flaeche(uint16_t{3}, uint8_t{3}, uint8_t{1}, uint8_t{0}),
         1, NetzListe<uint32_t>{3, 1, 0}},
        {"uint/ushort mit Skalar davor", "property double w\nproperty list uint ushort vertex_indices\n",
         std::string(8, '\0') + flaeche(uint32_t{3}, uint16_t{2}, uint16_t{1}, uint16_t{0}), 1,
         NetzListe<uint32_t>{2, 1, 0}},
        {"Ecke gleich Punktzahl", kEcken, flaeche(uint8_t{3}, int32_t{0}, int32_t{1}, int32_t{4}), 1, std::nullopt},
        {"negative Ecke", kEcken, flaeche(uint8_t{3}, int32_t{0}, int32_t{1}, int32_t{-1}), 1, std::nullopt},
        {"Zaehler ueber 1024 (ushort)", "property list ushort int tex\n" + kEcken,
         flaeche(uint16_t{1025}) + std::string(4100, '\0') + flaeche(uint8_t{3}, int32_t{0}, int32_t{1}, int32_t{2}), 1,
         std::nullopt},
        {"Zaehler 1024 (ushort)", "property list ushort uchar tex\n" + kEcken,
         flaeche(uint16_t{1024}) + std::string(1024, '\0') + flaeche(uint8_t{3}, int32_t{0}, int32_t{1}, int32_t{2}), 1,
         NetzListe<uint32_t>{0, 1, 2}},
        {"Zaehltyp mit 8 Bytes", "property list double int vertex_indices\n", flaeche(3.0, int32_t{0}, int32_t{1}, int32_t{2}),
         1, std::nullopt},
        {"Ecken als double", "property list uchar double vertex_indices\n", flaeche(uint8_t{3}, 0.0, 1.0, 2.0), 1,
         std::nullopt},
        {"unbekannter Typ", "property foo f\n" + kEcken, flaeche(uint8_t{3}, int32_t{0}, int32_t{1}, int32_t{2}), 1,
         std::nullopt},
        {"abgeschnittene Flaeche", kEcken, flaeche(uint8_t{3}, int32_t{0}, int32_t{1}), 1, std::nullopt},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const auto netz = lesePLY(bytesVon(plyBinaer(vkopf, 4, f.faceKopf, f.faces, punkte + f.flaechen)));
        ASSERT_EQ(netz.has_value(), f.index.has_value());
        if (netz) {
            EXPECT_EQ(netz->punkte, soll);
            EXPECT_EQ(netz->index, *f.index);
        }
    }
    // Coordinates must be floating types.
    EXPECT_FALSE(lesePLY(bytesVon(plyBinaer("property int x\nproperty float y\nproperty float z\n", 4, kEcken, 1,
                                            std::string(48, '\0') + flaeche(uint8_t{3}, int32_t{0}, int32_t{1}, int32_t{2})))));
    // Counts the body cannot hold are refused before anything is reserved.
    EXPECT_FALSE(lesePLY(bytesVon(plyBinaer(kXYZ, 36'000'000, kEcken, 1, punkte))));
    EXPECT_FALSE(lesePLY(bytesVon(plyBinaer(kXYZ, 36'000'001, kEcken, 1, punkte))));
    EXPECT_FALSE(lesePLY(bytesVon(plyBinaer(kXYZ, 4, kEcken, 12'000'001, punkte))));
}

// ------------------------------------------------------------ record

// Binary STL is read in one pass over the cores that also writes each
// triangle's normal to its corners and gathers the bounds; text STL meshes
// take the same shortcut in Netz. Both must agree bit for bit with the
// general computation (corner sums, serial). The general branch is reached
// by listing the same triangles in reverse order. Sizes cross the reader's
// batches of 64 and its blocks of 65,536 triangles; some triangles have no
// area, one corner is not a number.
TEST(NetzLesen, EinDurchgangGleichtDerAllgemeinenRechnung) {
    std::mt19937 zufall(7);
    std::uniform_real_distribution<float> wert(-50.0f, 50.0f);
    for (const std::size_t n : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                std::size_t{65'536}, std::size_t{140'001}}) {
        SCOPED_TRACE(n);
        NetzListe<glm::vec3> ecken(3 * n);
        for (glm::vec3& p : ecken) p = glm::vec3(wert(zufall), wert(zufall), wert(zufall));
        for (std::size_t k = 0; k < n; k += 7) ecken[3 * k + 2] = ecken[3 * k];  // no area
        if (n > 100) ecken[3 * 100 + 1].y = std::numeric_limits<float>::quiet_NaN();

        NetzListe<uint32_t> rueckwaerts;
        for (std::size_t k = n; k-- > 0;)
            for (uint32_t e = 0; e < 3; ++e) rueckwaerts.push_back(static_cast<uint32_t>(3 * k + e));
        const Netz allgemein(ecken, rueckwaerts);
        const Netz text(ecken, [&] {
            NetzListe<uint32_t> i(3 * n);
            for (std::size_t k = 0; k < 3 * n; ++k) i[k] = static_cast<uint32_t>(k);
            return i;
        }());
        const auto binaer = leseSTLBinaer(bytesVon(stlBinaer(std::span<const glm::vec3>(ecken))));
        ASSERT_TRUE(binaer);
        for (const Netz* netz : {&*binaer, &text}) {
            ASSERT_EQ(netz->index.size(), 3 * n);
            for (std::size_t k = 0; k < 3 * n; ++k) ASSERT_EQ(netz->index[k], k);
            // Compared as bytes: NaN coordinates equal themselves there.
            ASSERT_EQ(std::memcmp(netz->punkte.data(), ecken.data(), ecken.size() * sizeof(glm::vec3)), 0);
            ASSERT_EQ(std::memcmp(netz->normalen.data(), allgemein.normalen.data(), ecken.size() * sizeof(glm::vec3)),
                      0);
            EXPECT_EQ(netz->quader.lo, allgemein.quader.lo);
            EXPECT_EQ(netz->quader.hi, allgemein.quader.hi);
            EXPECT_EQ(netz->quader.nichtZahl, n > 100);
            EXPECT_EQ(netz->mitte, allgemein.mitte);
            EXPECT_EQ(netz->diagonale, allgemein.diagonale);
        }
        EXPECT_EQ(allgemein.normalen[0], glm::vec3(0, 0, 1)) << "triangle 0 has no area";
    }
}

TEST(NetzLesen, AbgeleiteteWerte) {
    // All points in one place: diagonal raised to 0.001; a point in no
    // triangle keeps the normal (0, 0, 1).
    const Netz punkt({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {5, 5, 5}}, {0, 1, 2});
    EXPECT_FLOAT_EQ(punkt.diagonale, std::sqrt(27.0f));
    EXPECT_EQ(punkt.normalen[3], glm::vec3(0, 0, 1));
    const Netz gleich({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {0, 1, 2});
    EXPECT_FLOAT_EQ(gleich.diagonale, 0.001f);
    EXPECT_EQ(gleich.mitte, glm::vec3(2, 2, 2));
    const Netz leer({}, {});
    EXPECT_FLOAT_EQ(leer.diagonale, 1.0f);
    // Area weighting: the shared vertex leans to the larger triangle.
    const Netz zwei({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 4}, {0, 4, 0}}, {0, 1, 2, 0, 4, 5});
    const glm::vec3 n = zwei.normalen[0];
    EXPECT_NEAR(n.x, -16.0f / std::sqrt(257.0f), 1e-6f);  // (-16, 0, 1) normalised
    EXPECT_NEAR(n.z, 1.0f / std::sqrt(257.0f), 1e-6f);
}

}  // namespace
}  // namespace kavoskop
