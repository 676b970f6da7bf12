// The synthetic volume: the implicit anatomy sampled per voxel with soft
// edges, plus noise, then a small separable blur that correlates the noise
// like a real reconstruction does.
#include <cmath>
#include <stdexcept>
#include <vector>

#include "beispiel_anatomie.hpp"

namespace kavoskop {
using namespace beispiel;

namespace {

// Noise standard deviation before the blur; the [1 2 1] blur along three
// axes scales it by about 0.23, to roughly 20 HU in the result.
constexpr float rauschen = 90.0f;

// Approximately normal deviate from a hash: the sum of four uniform values.
float gauss(uint64_t h) {
    float summe = 0.0f;
    for (int i = 0; i < 4; ++i, h >>= 16) summe += static_cast<float>(h & 0xFFFF) / 65536.0f - 0.5f;
    return summe * 1.7320508f;  // variance 4/12 -> 1
}

int16_t runde(float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0f, 32767.0f))); }

// (a + 2b + c) / 4, rounded to nearest (ties up), exact on integers.
int16_t blur(int a, int b, int c) {
    const int s = a + 2 * b + c + 2;
    return static_cast<int16_t>(s >= 0 ? s / 4 : -((-s + 3) / 4));
}

// The centre of voxel i along an axis, in voxels.
float mitte(int64_t i) { return static_cast<float>(i) + 0.5f; }

void weichzeichnen(Volumen& vol) {
    const int64_t nx = vol.nx, ny = vol.ny, nz = vol.nz;
    // Along x and y within each slice.
    parallelFuer(nz, [&](int64_t z) {
        int16_t* schicht = vol.v + nx * ny * z;
        std::vector<int16_t> zeilenPuffer(static_cast<std::size_t>(std::max(nx, ny)));
        int16_t* zeile = zeilenPuffer.data();
        for (int64_t y = 0; y < ny; ++y) {
            int16_t* r = schicht + nx * y;
            std::copy(r, r + nx, zeile);
            for (int64_t x = 0; x < nx; ++x)
                r[x] = blur(zeile[std::max<int64_t>(x - 1, 0)], zeile[x], zeile[std::min(x + 1, nx - 1)]);
        }
        std::vector<int16_t> vorher(schicht, schicht + nx), jetzt(static_cast<std::size_t>(nx));
        for (int64_t y = 0; y < ny; ++y) {
            int16_t* r = schicht + nx * y;
            std::copy(r, r + nx, jetzt.begin());
            const int16_t* danach = schicht + nx * std::min(y + 1, ny - 1);
            for (int64_t x = 0; x < nx; ++x) r[x] = blur(vorher.data()[x], jetzt.data()[x], danach[x]);
            std::swap(vorher, jetzt);
        }
    });
    // Along z, one row index at a time so rows stay contiguous. The files
    // store value + 1024 unsigned, so values end at -1024 like in a real
    // scanner's output; the volume in memory gets the same floor.
    parallelFuer(ny, [&](int64_t y) {
        std::vector<int16_t> vorher(vol.v + nx * y, vol.v + nx * y + nx), jetzt(static_cast<std::size_t>(nx));
        for (int64_t z = 0; z < nz; ++z) {
            int16_t* r = vol.v + nx * (y + ny * z);
            std::copy(r, r + nx, jetzt.begin());
            const int16_t* danach = vol.v + nx * (y + ny * std::min(z + 1, nz - 1));
            for (int64_t x = 0; x < nx; ++x)
                r[x] = std::max<int16_t>(blur(vorher.data()[x], jetzt.data()[x], danach[x]), -1024);
            std::swap(vorher, jetzt);
        }
    });
}

}  // namespace

BeispielOptionen kleineBeispielOptionen() {
    BeispielOptionen o;
    o.nx = 96, o.ny = 96, o.nz = 72;
    o.voxel = 0.8;
    o.scanRaster = 0.3;
    return o;
}

float beispielKronenFeld(const BeispielOptionen& o, glm::vec3 pVolumen) {
    static const Anatomie anatomie;
    const Rahmen rahmen(o);
    return anatomie.kronenFeld(rahmen.zuRef(pVolumen)) * rahmen.s;
}

std::shared_ptr<Volumen> erzeugeBeispielVolumen(const BeispielOptionen& o) {
    if (o.nx < 8 || o.ny < 8 || o.nz < 8 || o.nx > 4096 || o.ny > 4096 || o.nz > 4096)
        throw std::invalid_argument("Die Größe muss je Achse zwischen 8 und 4096 Voxeln liegen.");
    if (!(o.voxel >= 0.01 && o.voxel <= 10.0))
        throw std::invalid_argument("Die Voxelgröße muss zwischen 0,01 und 10 mm liegen.");
    const Anatomie anatomie;
    const Rahmen rahmen(o);
    auto vol = std::make_shared<Volumen>(o.nx, o.ny, o.nz, o.voxel, o.voxel, o.voxel);
    const int64_t nx = o.nx, ny = o.ny;
    const float dx = static_cast<float>(o.voxel);

    // What depends on the column only, computed once per column.
    std::vector<Spalte> spalten(static_cast<std::size_t>(nx * ny));
    parallelFuer(ny, [&](int64_t y) {
        for (int64_t x = 0; x < nx; ++x) {
            const glm::vec3 p = rahmen.zuRef({mitte(x) * dx, mitte(y) * dx, 0.0f});
            spalten.data()[x + nx * y] = anatomie.spalte({p.x, p.y});
        }
    });
    // The cancellous texture is a product of one wave per axis.
    auto welle = [&](int64_t n, float frequenz, float phase, int achse) {
        std::vector<float> w(static_cast<std::size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            glm::vec3 q(0.0f);
            q[achse] = mitte(i) * dx;
            w.data()[i] = std::sin(frequenz * rahmen.zuRef(q)[achse] + phase);
        }
        return w;
    };
    const std::vector<float> wx = welle(nx, 1.3f, 0.0f, 0), wy = welle(ny, 1.1f, 0.5f, 1),
                             wz = welle(o.nz, 1.7f, 0.0f, 2);

    const float rampe = dx / rahmen.s;  // one voxel, in reference mm
    const uint64_t saat = mische(o.seed ^ 0x6B61766F736B6F70ull);
    parallelFuer(o.nz, [&](int64_t z) {
        int16_t* schicht = vol->v + nx * ny * z;
        for (int64_t y = 0; y < ny; ++y)
            for (int64_t x = 0; x < nx; ++x) {
                const int64_t i = x + nx * y;
                const glm::vec3 p = rahmen.zuRef({mitte(x) * dx, mitte(y) * dx, mitte(z) * dx});
                const float v = anatomie.wert(p, spalten.data()[i], rampe, wx.data()[x] * wy.data()[y] * wz.data()[z]);
                const uint64_t h = mische(saat + static_cast<uint64_t>(i + nx * ny * z));
                schicht[i] = runde(v + rauschen * gauss(h));
            }
    });
    weichzeichnen(*vol);
    return vol;
}

}  // namespace kavoskop
