#include "volumen.hpp"

namespace kavoskop {

Volumen::Volumen(int64_t nx_, int64_t ny_, int64_t nz_, double dx_, double dy_, double dz_)
    : nx(nx_), ny(ny_), nz(nz_), dx(dx_), dy(dy_), dz(dz_), v(nullptr),
      speicher_(static_cast<std::size_t>(nx_ * ny_ * nz_)) {
    v = speicher_.daten();
}

}  // namespace kavoskop
