/*
 * Turns a voxel grid into the numbers a viewer needs: a gray window, a value range and a bone
 * threshold from one histogram, and interpolated values at points in mm. The constructor allocates
 * the voxels uncleared, so berechneFenster and the sampling methods give meaningful results only
 * after the builder has filled v. wertAnzeige builds on wert, while treffer never reads a voxel
 * itself and leaves that to the caller's test. Points are measured from the outer corner of the
 * grid, so the centre of voxel i lies at (i + 0.5) times the voxel size.
 */
#include "volumen.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavoskop {

// v starts as nullptr because speicher_ is declared after it and does not exist yet when v is
// initialised; the body sets the pointer once the buffer is there.
Volumen::Volumen(int64_t nx_, int64_t ny_, int64_t nz_, double dx_, double dy_, double dz_)
    : nx(nx_), ny(ny_), nz(nz_), dx(dx_), dy(dy_), dz(dz_), v(nullptr),
      speicher_(static_cast<std::size_t>(nx_ * ny_ * nz_)) {
    v = speicher_.daten();
}

namespace {

// P(p): the first occupied value at which the running count reaches
// total * p / 100; 32767 when none does.
double perzentil(const std::vector<int64_t>& h, int64_t total, double p) {
    // The target is truncated and can be 0: with 10 voxels and p = 3 it is 0.3, hence 0. The test
    // for an occupied bin then keeps the loop from answering -32768 at the first, empty bin.
    const auto ziel = static_cast<int64_t>(static_cast<double>(total) * p / 100.0);
    int64_t summe = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        summe += h[i];
        if (h[i] > 0 && summe >= ziel) return static_cast<double>(static_cast<int64_t>(i) - 32768);
    }
    return 32767.0;
}

}  // namespace

void Volumen::berechneFenster() {
    std::vector<int64_t> h(65536, 0);
    int64_t total = 0;
    for (int64_t z = 0; z < nz; z += 3)
        for (int64_t y = 0; y < ny; y += 3) {
            const int16_t* zeile = v + nx * (y + ny * z);
            // The offset maps the signed range to bins 0 to 65535, so -1000 is counted in bin
            // 31768.
            for (int64_t x = 0; x < nx; x += 3) ++h[static_cast<std::size_t>(zeile[x] + 32768)];
        }
    for (int64_t c : h) total += c;

    // Background (air outside the field of view) would dominate the
    // percentiles: drop the lowest value when it holds more than 2 %.
    // A volume of one single value has nothing but that value: removing it
    // would leave no voxel to count and put every percentile outside the data.
    auto niedrigster = std::find_if(h.begin(), h.end(), [](int64_t c) { return c != 0; });
    if (niedrigster != h.end() && static_cast<double>(*niedrigster) > 0.02 * static_cast<double>(total) &&
        *niedrigster < total) {
        // total must stay the sum of h, or the percentile targets would count voxels that are no
        // longer there.
        total -= *niedrigster;
        *niedrigster = 0;
    }

    autoLo = perzentil(h, total, 3);
    autoHi = perzentil(h, total, 99.6);
    // Keeps the window at least 1 wide. In a volume holding only the value 100 the window becomes
    // 100 to 101, the range below 100 to 102, and the threshold 100.5.
    if (autoHi <= autoLo) autoHi = autoLo + 1;
    wertMin = perzentil(h, total, 0.5);
    wertMax = perzentil(h, total, 99.95);
    if (wertMax <= wertMin) wertMax = wertMin + 2;

    const double med = perzentil(h, total, 50);
    const double hoch = perzentil(h, total, 99.5);
    // Fewer than three gray values between the median and the 99.5 % point are too few to split,
    // so the middle of the window serves as threshold. Past this return b has at least three bins.
    if (hoch <= med + 2) {
        schwelleAuto = (autoLo + autoHi) / 2;
        return;
    }
    // Otsu on the values above the median; everything above `hoch` joins the
    // last bin.
    const auto a = static_cast<std::size_t>(med + 32768) + 1, e = static_cast<std::size_t>(hoch + 32768);
    // Bin i of b stands for the gray value med + 1 + i.
    std::vector<double> b(h.begin() + static_cast<std::ptrdiff_t>(a), h.begin() + static_cast<std::ptrdiff_t>(e) + 1);
    for (std::size_t i = e + 1; i < h.size(); ++i) b.back() += static_cast<double>(h[i]);
    double W = 0, S = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        W += b[i];
        S += static_cast<double>(i) * b[i];
    }
    double w0 = 0, s0 = 0, bester = 0;
    std::size_t index = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // w0 and s0 are running sums over bins 0 to i, so both class means follow without a second
        // loop. At the last bin w1 is 0, and the check below skips it before the division.
        w0 += b[i];
        s0 += static_cast<double>(i) * b[i];
        const double w1 = W - w0;
        if (w0 <= 0 || w1 <= 0) continue;
        const double d = s0 / w0 - (S - s0) / w1;
        // Between-class variance, up to a constant factor that does not move the maximum. The
        // strict comparison keeps the lowest bin on a tie.
        const double wert = w0 * w1 * d * d;
        if (wert > bester) {
            bester = wert;
            index = i;
        }
    }
    const double T = med + 1 + static_cast<double>(index);
    // The threshold lies three quarters of the way from the median to the Otsu split: med = 100
    // and index = 399 give T = 500 and a threshold of 400.
    schwelleAuto = med + 0.75 * (T - med);
}

std::optional<float> Volumen::wert(PunktMM p) const {
    // Converts mm to a fractional voxel index: with dx = 0.5, p[0] = 1.0 gives 1.5, halfway
    // between the centres of voxels 1 and 2. The outermost half voxel on each side therefore has
    // no value.
    const float fx = p[0] / static_cast<float>(dx) - 0.5f;
    const float fy = p[1] / static_cast<float>(dy) - 0.5f;
    const float fz = p[2] / static_cast<float>(dz) - 0.5f;
    // The negated comparisons also turn NaN away.
    if (!(fx >= 0 && fy >= 0 && fz >= 0)) return std::nullopt;
    if (!(fx <= static_cast<float>(nx - 1) && fy <= static_cast<float>(ny - 1) && fz <= static_cast<float>(nz - 1)))
        return std::nullopt;
    if (nx < 2 || ny < 2 || nz < 2) return static_cast<float>(v[0]);
    // Capped at the second last voxel so that a right-hand neighbour exists even on the last
    // centre: nx = 10 and fx = 9 give x0 = 8 and tx = 1.
    const int64_t x0 = std::min(static_cast<int64_t>(fx), nx - 2);
    const int64_t y0 = std::min(static_cast<int64_t>(fy), ny - 2);
    const int64_t z0 = std::min(static_cast<int64_t>(fz), nz - 2);
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0), tz = fz - static_cast<float>(z0);
    const int16_t* a = v + x0 + nx * (y0 + ny * z0);
    const int64_t sy = nx, sz = nx * ny;
    auto lerp = [tx](const int16_t* q) { return static_cast<float>(q[0]) * (1 - tx) + static_cast<float>(q[1]) * tx; };
    const float unten = (1 - ty) * lerp(a) + ty * lerp(a + sy);
    const float oben = (1 - ty) * lerp(a + sz) + ty * lerp(a + sz + sy);
    return (1 - tz) * unten + tz * oben;
}

bool Volumen::geglaettet() const { return std::min({dx, dy, dz}) < 0.2; }

std::optional<float> Volumen::wertAnzeige(PunktMM p) const {
    if (!geglaettet()) return wert(p);
    const auto c = wert(p);
    if (!c) return std::nullopt;
    // The centre counts twice and each neighbour inside the grid once; the divisor grows with
    // them, so missing neighbours at the border do not darken the result. Centre 100 and six
    // neighbours of 20 give (200 + 120) / 8 = 40.
    float summe = 2 * *c, anzahl = 2;
    const float d[3] = {static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dz)};
    for (std::size_t achse = 0; achse < 3; ++achse)
        for (float richtung : {-1.0f, 1.0f}) {
            PunktMM q = p;
            q[achse] += richtung * d[achse];
            if (auto w = wert(q)) {
                summe += *w;
                anzahl += 1;
            }
        }
    return summe / anzahl;
}

// The start point is tested first, even for a length of 0, and the hit is the first tested point,
// not a refined surface position. laenge is in mm only if richtung has length 1.
std::optional<PunktMM> Volumen::treffer(PunktMM ursprung, PunktMM richtung, float laenge,
                                        const std::function<bool(const PunktMM&)>& test) const {
    if (laenge < 0) return std::nullopt;
    const float s = 0.5f * static_cast<float>(std::min({dx, dy, dz}));
    for (float t = 0;;) {
        const PunktMM q = {ursprung[0] + t * richtung[0], ursprung[1] + t * richtung[1], ursprung[2] + t * richtung[2]};
        if (test(q)) return q;
        // Stop also where the step no longer moves t (a huge `laenge`
        // against a tiny step would otherwise never end).
        if (!(t + s <= laenge) || t + s == t) return std::nullopt;
        t += s;
    }
}

}  // namespace kavoskop
