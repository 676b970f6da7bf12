/*
 * Fits a rotation and a translation to paired points. Both lists are centred on their means, and
 * the cross-covariance of the centred points fills a symmetric 4x4 matrix. The eigenvector of its
 * largest eigenvalue is the rotation as a quaternion. The translation needs that rotation, and the
 * closing pass over the pairs needs both to measure the error.
 */
#include "horn_fit.hpp"

#include <algorithm>
#include <cmath>

namespace kavoskop {

namespace {

// Eigenvector of the largest eigenvalue of the symmetric 4x4 matrix `n` by
// cyclic Jacobi rotations; `n` is diagonalised in place.
void jacobi(double n[4][4], double v[4][4]) {
    // `v` starts as the identity and collects every rotation, so column k ends up as the
    // eigenvector for n[k][k].
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) v[i][j] = i == j ? 1.0 : 0.0;
    static constexpr int paare[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (int durchgang = 0; durchgang < 60; ++durchgang) {
        double aussen = 0.0;
        for (const auto& pq : paare) aussen += n[pq[0]][pq[1]] * n[pq[0]][pq[1]];
        // The limit is absolute, not relative to the size of the entries; a matrix that stays
        // above it ends after 60 sweeps.
        if (aussen < 1e-22) break;
        for (const auto& pq : paare) {
            const int p = pq[0], q = pq[1];
            // Skipping a vanishing entry also keeps `theta` from dividing by zero.
            if (std::fabs(n[p][q]) <= 1e-300) continue;
            const double theta = (n[q][q] - n[p][p]) / (2.0 * n[p][q]);
            // The smaller of the two possible tangents, so no turn exceeds 45 degrees. For the
            // block {2, 1; 1, 2}, theta is 0 and t is 1, which leaves 1 and 3 on the diagonal.
            const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
            const double c = 1.0 / std::sqrt(t * t + 1.0);
            const double s = t * c;
            for (int m = 0; m < 4; ++m) {
                const double a = n[m][p], b = n[m][q];
                n[m][p] = c * a - s * b;
                n[m][q] = s * a + c * b;
            }
            // The rows must be turned after the columns, on the values just written: only both
            // steps together clear n[p][q] and keep `n` symmetric.
            for (int i = 0; i < 4; ++i) {
                const double a = n[p][i], b = n[q][i];
                n[p][i] = c * a - s * b;
                n[q][i] = s * a + c * b;
            }
            for (int j = 0; j < 4; ++j) {
                const double a = v[j][p], b = v[j][q];
                v[j][p] = c * a - s * b;
                v[j][q] = s * a + c * b;
            }
        }
    }
}

}  // namespace

std::optional<Passung> hornFit(std::span<const glm::vec3> von, std::span<const glm::vec3> nach) {
    const std::size_t n = std::min(von.size(), nach.size());
    if (n < 3) return std::nullopt;

    double cv[3] = {0, 0, 0}, cn[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) {
            cv[a] += von[i][a];
            cn[a] += nach[i][a];
        }
    for (int a = 0; a < 3; ++a) {
        cv[a] /= static_cast<double>(n);
        cn[a] /= static_cast<double>(n);
    }

    // Cross-covariance S[a][b] = sum (v_a - cv_a)(w_b - cn_b).
    double S[3][3] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const double v[3] = {von[i].x - cv[0], von[i].y - cv[1], von[i].z - cv[2]};
        const double w[3] = {nach[i].x - cn[0], nach[i].y - cn[1], nach[i].z - cn[2]};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) S[a][b] += v[a] * w[b];
    }
    const double xx = S[0][0], xy = S[0][1], xz = S[0][2];
    const double yx = S[1][0], yy = S[1][1], yz = S[1][2];
    const double zx = S[2][0], zy = S[2][1], zz = S[2][2];
    // If `nach` is only a shifted `von`, S is symmetric, the first row keeps just the trace, and
    // the quaternion (1, 0, 0, 0) belongs to a largest eigenvalue.
    double N[4][4] = {
        {xx + yy + zz, yz - zy, zx - xz, xy - yx},
        {yz - zy, xx - yy - zz, xy + yx, zx + xz},
        {zx - xz, xy + yx, -xx + yy - zz, yz + zy},
        {xy - yx, zx + xz, yz + zy, -xx - yy + zz},
    };
    double V[4][4];
    jacobi(N, V);

    // Ties keep the lowest column. With all points equal N is zero, V stays the identity and
    // column 0 gives no rotation.
    int k = 0;
    for (int i = 1; i < 4; ++i)
        if (N[i][i] > N[k][k]) k = i;
    double w = V[0][k], x = V[1][k], y = V[2][k], z = V[3][k];
    const double laenge = std::sqrt(w * w + x * x + y * y + z * z);
    if (laenge == 0.0) {
        w = 1.0;
        x = y = z = 0.0;
    } else {
        w /= laenge;
        x /= laenge;
        y /= laenge;
        z /= laenge;
    }

    // Built from a unit quaternion, R cannot be a reflection; the opposite sign of the quaternion
    // gives the same R.
    const double R[3][3] = {
        {w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
        {2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)},
        {2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z},
    };
    double t[3];
    // Sends the source mean exactly onto the target mean.
    for (int a = 0; a < 3; ++a) t[a] = cn[a] - (R[a][0] * cv[0] + R[a][1] * cv[1] + R[a][2] * cv[2]);

    double summe = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (int a = 0; a < 3; ++a) {
            const double d = R[a][0] * von[i].x + R[a][1] * von[i].y + R[a][2] * von[i].z + t[a] - nach[i][a];
            summe += d * d;
        }
    }

    Passung ergebnis;
    // glm indexes the column first, R the row first, hence the swapped indices.
    for (int spalte = 0; spalte < 3; ++spalte)
        for (int zeile = 0; zeile < 3; ++zeile)
            ergebnis.matrix[spalte][zeile] = static_cast<float>(R[zeile][spalte]);
    ergebnis.matrix[3] = glm::vec4(static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]), 1.0f);
    ergebnis.rms = static_cast<float>(std::sqrt(summe / static_cast<double>(n)));
    return ergebnis;
}

}  // namespace kavoskop
