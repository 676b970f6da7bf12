// JPEG 2000 through OpenJPEG, reading from memory. The header is checked
// against the slice's geometry before anything is decoded, so the library
// allocates at most one frame of the expected size.
#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "dekodierung.hpp"

namespace kavoskop {

namespace {

// The codestream's bytes as an OpenJPEG input stream.
struct Quelle {
    std::span<const uint8_t> daten;
    std::size_t pos = 0;
};

OPJ_SIZE_T liesQuelle(void* puffer, OPJ_SIZE_T anzahl, void* nutzer) {
    auto* q = static_cast<Quelle*>(nutzer);
    const std::size_t rest = q->daten.size() - q->pos;
    if (rest == 0) return static_cast<OPJ_SIZE_T>(-1);  // the library's "end of stream"
    const std::size_t n = std::min<std::size_t>(anzahl, rest);
    std::memcpy(puffer, q->daten.data() + q->pos, n);
    q->pos += n;
    return n;
}

OPJ_OFF_T ueberspringeQuelle(OPJ_OFF_T anzahl, void* nutzer) {
    auto* q = static_cast<Quelle*>(nutzer);
    if (anzahl < 0) return -1;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(anzahl), q->daten.size() - q->pos);
    q->pos += n;
    return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL sucheQuelle(OPJ_OFF_T ziel, void* nutzer) {
    auto* q = static_cast<Quelle*>(nutzer);
    if (ziel < 0 || static_cast<uint64_t>(ziel) > q->daten.size()) return OPJ_FALSE;
    q->pos = static_cast<std::size_t>(ziel);
    return OPJ_TRUE;
}

// The library writes its messages nowhere: a damaged stream is reported once,
// by the caller.
void still(const char*, void*) {}

struct CodecLoeschen {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StromLoeschen {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct BildLoeschen {
    void operator()(opj_image_t* b) const { opj_image_destroy(b); }
};

// A JP2 file starts with its signature box; everything else is taken as a
// bare codestream.
bool istJP2(std::span<const uint8_t> d) {
    static constexpr std::array<uint8_t, 12> signatur = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    return d.size() >= signatur.size() && std::equal(signatur.begin(), signatur.end(), d.begin());
}

// Decoder, stream and image of one call; the header is read on creation.
struct Sitzung {
    Quelle quelle;
    std::unique_ptr<opj_codec_t, CodecLoeschen> codec;
    std::unique_ptr<opj_stream_t, StromLoeschen> strom;
    std::unique_ptr<opj_image_t, BildLoeschen> bild;

    explicit Sitzung(std::span<const uint8_t> daten) : quelle{daten, 0} {
        if (daten.size() < 2) return;
        codec.reset(opj_create_decompress(istJP2(daten) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
        strom.reset(opj_stream_create(std::size_t{1} << 16, OPJ_TRUE));
        if (!codec || !strom) return;
        opj_set_info_handler(codec.get(), still, nullptr);
        opj_set_warning_handler(codec.get(), still, nullptr);
        opj_set_error_handler(codec.get(), still, nullptr);
        opj_dparameters_t parameter;
        opj_set_default_decoder_parameters(&parameter);
        if (!opj_setup_decoder(codec.get(), &parameter)) return;
        // A stream cut short is an error, not an image with missing detail.
        opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
        opj_stream_set_user_data(strom.get(), &quelle, nullptr);
        opj_stream_set_user_data_length(strom.get(), daten.size());
        opj_stream_set_read_function(strom.get(), liesQuelle);
        opj_stream_set_skip_function(strom.get(), ueberspringeQuelle);
        opj_stream_set_seek_function(strom.get(), sucheQuelle);
        opj_image_t* kopf = nullptr;
        if (opj_read_header(strom.get(), codec.get(), &kopf)) bild.reset(kopf);
        else if (kopf) opj_image_destroy(kopf);
    }
};

bool passt(const opj_image_comp_t& k, int64_t breite, int64_t hoehe, int bytes) {
    return k.dx == 1 && k.dy == 1 && k.w == breite && k.h == hoehe && k.prec >= 1 &&
           k.prec <= static_cast<OPJ_UINT32>(8 * bytes);
}

}  // namespace

std::optional<BildBytes> dekodiereJPEG2000(std::span<const uint8_t> daten, int64_t breite, int64_t hoehe,
                                           int bytes) {
    if (breite < 1 || hoehe < 1 || breite > 65535 || hoehe > 65535 || (bytes != 1 && bytes != 2))
        return std::nullopt;
    Sitzung s(daten);
    if (!s.bild) return std::nullopt;
    const opj_image_t& kopf = *s.bild;
    if (kopf.numcomps != 1 || kopf.x1 <= kopf.x0 || kopf.y1 <= kopf.y0 || kopf.x1 - kopf.x0 != breite ||
        kopf.y1 - kopf.y0 != hoehe || !passt(kopf.comps[0], breite, hoehe, bytes))
        return std::nullopt;
    if (!opj_decode(s.codec.get(), s.strom.get(), s.bild.get()) || !opj_end_decompress(s.codec.get(), s.strom.get()))
        return std::nullopt;
    const opj_image_comp_t& k = s.bild->comps[0];
    if (!k.data || !passt(k, breite, hoehe, bytes)) return std::nullopt;

    const std::size_t n = static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe);
    BildBytes aus(n * static_cast<std::size_t>(bytes));
    // Samples outside the component's range cannot come from a valid stream;
    // the stored bits are kept (two's complement for signed samples).
    if (bytes == 1) {
        for (std::size_t i = 0; i < n; ++i) aus[i] = static_cast<uint8_t>(k.data[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const auto w = static_cast<uint16_t>(k.data[i]);
            aus[2 * i] = static_cast<uint8_t>(w);
            aus[2 * i + 1] = static_cast<uint8_t>(w >> 8);
        }
    }
    return aus;
}

bool jpeg2000Verlustbehaftet(std::span<const uint8_t> daten) {
    Sitzung s(daten);
    if (!s.bild) return false;
    opj_codestream_info_v2_t* info = opj_get_cstr_info(s.codec.get());
    if (!info) return false;
    const bool verlust = info->m_default_tile_info.tccp_info && info->nbcomps >= 1 &&
                         info->m_default_tile_info.tccp_info[0].qmfbid == 0;
    opj_destroy_cstr_info(&info);
    return verlust;
}

}  // namespace kavoskop
