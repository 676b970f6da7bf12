// JPEG-LS through CharLS's C interface, which reports errors as codes and
// never throws. The header is checked against the slice's geometry before
// anything is decoded.
#include <charls/charls.h>

#include <memory>

#include "dekodierung.hpp"

namespace kavoskop {

namespace {

constexpr charls_jpegls_errc kErfolg = charls::jpegls_errc::success;

struct DecoderLoeschen {
    void operator()(charls_jpegls_decoder* d) const { charls_jpegls_decoder_destroy(d); }
};
using Decoder = std::unique_ptr<charls_jpegls_decoder, DecoderLoeschen>;

// A decoder whose header has been read; null when it cannot be read.
Decoder mitKopf(std::span<const uint8_t> daten) {
    Decoder d(charls_jpegls_decoder_create());
    if (!d || daten.empty() ||
        charls_jpegls_decoder_set_source_buffer(d.get(), daten.data(), daten.size()) != kErfolg ||
        charls_jpegls_decoder_read_header(d.get()) != kErfolg)
        return nullptr;
    return d;
}

// Whether the stream ends with the end-of-image marker, perhaps followed by
// the one padding byte of an odd-length fragment. CharLS spends a very long
// time on a stream cut short inside its scan (it reads on as if zeros
// followed), so such a stream is refused before it gets there.
bool endetMitEOI(std::span<const uint8_t> d) {
    const std::size_t n = d.size();
    if (n >= 2 && d[n - 2] == 0xFF && d[n - 1] == 0xD9) return true;
    return n >= 3 && d[n - 3] == 0xFF && d[n - 2] == 0xD9 && d[n - 1] == 0x00;
}

}  // namespace

std::optional<BildBytes> dekodiereJPEGLS(std::span<const uint8_t> daten, int64_t breite, int64_t hoehe,
                                         int bytes) {
    if (breite < 1 || hoehe < 1 || (bytes != 1 && bytes != 2) || !endetMitEOI(daten)) return std::nullopt;
    Decoder d = mitKopf(daten);
    if (!d) return std::nullopt;
    charls_frame_info info{};
    if (charls_jpegls_decoder_get_frame_info(d.get(), &info) != kErfolg || info.component_count != 1 ||
        info.width != breite || info.height != hoehe || info.bits_per_sample < 2 || info.bits_per_sample > 8 * bytes)
        return std::nullopt;
    // CharLS writes samples of up to 8 bits as bytes, wider ones as 16-bit
    // values in the host's order (little-endian here).
    const std::size_t n = static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe);
    const std::size_t breiteDerProbe = info.bits_per_sample > 8 ? 2 : 1;
    std::size_t groesse = 0;
    if (charls_jpegls_decoder_get_destination_size(d.get(), 0, &groesse) != kErfolg || groesse != n * breiteDerProbe)
        return std::nullopt;
    BildBytes aus(n * static_cast<std::size_t>(bytes));
    if (charls_jpegls_decoder_decode_to_buffer(d.get(), aus.data(), groesse, 0) != kErfolg) return std::nullopt;
    if (breiteDerProbe == 1 && bytes == 2) {
        // Samples of 8 bits or fewer in 16-bit words: widened in place from
        // the back.
        for (std::size_t i = n; i-- > 0;) {
            aus[2 * i] = aus[i];
            aus[2 * i + 1] = 0;
        }
    }
    return aus;
}

bool jpegLSVerlustbehaftet(std::span<const uint8_t> daten) {
    Decoder d = mitKopf(daten);
    int32_t nah = 0;
    return d && charls_jpegls_decoder_get_near_lossless(d.get(), 0, &nah) == kErfolg && nah > 0;
}

}  // namespace kavoskop
