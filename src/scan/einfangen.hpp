#pragma once
// Capture before the fine fit: point pairs clicked by hand often leave the
// scan a few millimetres and degrees off, farther than the fine fit's search
// along the normals (2 mm) reaches. The capture pairs the scan with the
// nearest point of the volume's threshold surface whose normal agrees, coarse
// to fine: a surface smoothed on a 2 mm grid with pairs up to 10 mm apart
// (from the placement and from six starts 4 mm beside it, keeping the one
// that lays most of the scan onto the surface), then 1 mm and 5 mm, then
// 0.5 mm and 2.5 mm.
#include <cstdint>
#include <span>

#include <glm/mat4x4.hpp>

#include "base/abbruch.hpp"
#include "dicom/volumen.hpp"
#include "scan/netz.hpp"

namespace kavoskop {

// The placement the capture reaches from `matrix`, for the sampled vertex
// numbers `auswahl` and gray threshold `schwelle`; `matrix` itself when the
// volume shows no surface near the scan. Only reads mesh and volume. Throws
// Abgebrochen once `abbruch` is set (looked at before every start and stage).
glm::mat4 fangeEin(const Netz& scan, std::span<const uint32_t> auswahl, const glm::mat4& matrix,
                   const Volumen& vol, float schwelle, const Abbruch* abbruch = nullptr);

}  // namespace kavoskop
