#pragma once
// The grown region: one byte per voxel of the volume it was grown in, x
// fastest; 255 inside, 0 outside. Shared by reference, so an export that holds
// it keeps the buffer alive when the region is discarded meanwhile.
#include <cstdint>

#include "base/grosser_puffer.hpp"

namespace kavoskop {

class Maske {
public:
    explicit Maske(GrosserPuffer<uint8_t> puffer) : puffer_(std::move(puffer)) {}
    const uint8_t* zeiger() const { return puffer_.daten(); }
    std::size_t anzahl() const { return puffer_.anzahl(); }

private:
    GrosserPuffer<uint8_t> puffer_;
};

}  // namespace kavoskop
