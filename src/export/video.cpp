#include "export/video.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "base/ersatzdatei.hpp"
#include "base/systemgrund.hpp"

namespace kavoskop {

FilmFehler::FilmFehler(const std::string& text)
    : std::runtime_error("Der Film konnte nicht geschrieben werden. " + text), text_(text) {}

namespace {

constexpr int64_t bitrate = 16'000'000;
constexpr int ausgabePuffer = 1 << 20;

// The reason of an error code: a system error (AVERROR(errno)) in the
// user's words, FFmpeg's own codes with FFmpeg's description.
std::string fehlerText(int code) {
    if (code < 0 && code > -4096) return systemGrund(-code);
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

[[noreturn]] void scheitere(int code) { throw FilmFehler(fehlerText(code)); }

void pruefe(int code) {
    if (code < 0) scheitere(code);
}

struct FormatFrei {
    void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
struct KodiererFrei {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct BildFrei {
    void operator()(AVFrame* b) const { av_frame_free(&b); }
};
struct PaketFrei {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct WandlerFrei {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SpeicherFrei {
    void operator()(uint8_t* p) const { av_free(p); }
};
struct AusgabeFrei {
    void operator()(AVIOContext* a) const {
        av_freep(&a->buffer);  // the context may have replaced the buffer it was given
        avio_context_free(&a);
    }
};

// The muxer writes through these into the temporary file: a descriptor we
// opened ourselves, so that no part of the path is read as a protocol name
// and every write error (a full disk) reaches the muxer.
#if defined(FF_API_AVIO_WRITE_NONCONST) && !FF_API_AVIO_WRITE_NONCONST
using SchreibDaten = const uint8_t*;
#else
using SchreibDaten = uint8_t*;
#endif

int schreibe(void* fdZeiger, SchreibDaten daten, int anzahl) {
    const int fd = *static_cast<int*>(fdZeiger);
    const uint8_t* p = daten;
    auto rest = static_cast<std::size_t>(anzahl);
    while (rest > 0) {
        const ssize_t n = ::write(fd, p, rest);
        if (n < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        if (n == 0) return AVERROR(EIO);
        p += n;
        rest -= static_cast<std::size_t>(n);
    }
    return anzahl;
}

int64_t suche(void* fdZeiger, int64_t ort, int woher) {
    const int fd = *static_cast<int*>(fdZeiger);
    if (woher & AVSEEK_SIZE) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) return AVERROR(errno);
        return info.st_size;
    }
    const off_t neu = ::lseek(fd, static_cast<off_t>(ort), woher & ~AVSEEK_FORCE);
    return neu < 0 ? AVERROR(errno) : static_cast<int64_t>(neu);
}

bool istMP4(const std::filesystem::path& pfad) {
    std::string endung = pfad.extension().string();
    for (char& z : endung) z = static_cast<char>(std::tolower(static_cast<unsigned char>(z)));
    return endung == ".mp4";
}

// Something at the target must be a film we may replace.
void pruefeZiel(const std::filesystem::path& nach) {
    std::error_code fehler;
    const auto status = std::filesystem::status(nach, fehler);
    if (!std::filesystem::exists(status)) return;
    if (!std::filesystem::is_regular_file(status) || !istMP4(nach)) throw FilmFehler(filmText::keineMP4);
}

}  // namespace

void pruefeFilmgroesse(int64_t w, int64_t h) {
    if (w > groessteFilmseite || h > groessteFilmseite)
        throw FilmFehler("Der Film wäre mit " + std::to_string(w) + " × " + std::to_string(h) +
                         " Pixeln zu groß; möglich sind höchstens " + std::to_string(groessteFilmseite) +
                         " Pixel je Seite.");
}

void fuelle(std::span<const std::uint8_t> bgra, const Bildpuffer& puffer, int w, int h) {
    if (puffer.daten == nullptr || w <= 0 || h <= 0) return;
    const auto zeile = static_cast<std::size_t>(w) * 4;
    for (int r = 0; r < h; ++r)
        std::memcpy(puffer.daten + static_cast<std::ptrdiff_t>(r) * puffer.zeilenBytes,
                    bgra.data() + static_cast<std::size_t>(r) * zeile, zeile);
}

void schreibeVideo(int w, int h, int64_t bilder, int32_t fps, const std::filesystem::path& nach,
                   const std::function<void(double)>& fortschritt, const Bildfueller& fuelleBild) {
    pruefeZiel(nach);
    pruefeFilmgroesse(w, h);
    if (w < 2 || h < 2 || w % 2 != 0 || h % 2 != 0 || bilder < 1 || fps < 1) scheitere(AVERROR(EINVAL));

    // Standard error is no place for the encoder's chatter; every failure
    // reaches the user as FilmFehler.
    static std::once_flag leise;
    std::call_once(leise, [] { av_log_set_level(AV_LOG_QUIET); });

    // The encoder first: a missing libx264 or a size it refuses leaves no file.
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) scheitere(AVERROR_ENCODER_NOT_FOUND);
    std::unique_ptr<AVCodecContext, KodiererFrei> kodierer(avcodec_alloc_context3(codec));
    if (!kodierer) scheitere(AVERROR(ENOMEM));
    AVCodecContext& k = *kodierer;
    k.width = w;
    k.height = h;
    k.time_base = AVRational{1, fps};
    k.framerate = AVRational{fps, 1};
    k.pix_fmt = AV_PIX_FMT_YUV420P;
    k.bit_rate = bitrate;
    k.gop_size = 1;  // every frame a key frame: presentation software steps frame by frame
    k.max_b_frames = 0;
    k.profile = FF_PROFILE_H264_HIGH;
    k.thread_count = 0;  // as many encoder threads as the machine has room for
    k.color_range = AVCOL_RANGE_MPEG;
    k.colorspace = AVCOL_SPC_BT709;
    k.color_primaries = AVCOL_PRI_BT709;
    k.color_trc = AVCOL_TRC_BT709;
    pruefe(av_opt_set(k.priv_data, "profile", "high", 0));

    AVFormatContext* roh = nullptr;
    pruefe(avformat_alloc_output_context2(&roh, nullptr, "mp4", nullptr));
    std::unique_ptr<AVFormatContext, FormatFrei> format(roh);
    if (format->oformat->flags & AVFMT_GLOBALHEADER) k.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    pruefe(avcodec_open2(&k, codec, nullptr));

    AVStream* strom = avformat_new_stream(format.get(), nullptr);
    if (strom == nullptr) scheitere(AVERROR(ENOMEM));
    pruefe(avcodec_parameters_from_context(strom->codecpar, &k));
    strom->time_base = k.time_base;
    strom->avg_frame_rate = k.framerate;

    // Frames: the filler draws BGRA, swscale makes YUV 4:2:0 of it. Two
    // BGRA buffers, so that the filler draws frame i + 1 while frame i is
    // converted and encoded.
    std::unique_ptr<AVFrame, BildFrei> yuv(av_frame_alloc());
    if (!yuv) scheitere(AVERROR(ENOMEM));
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = w;
    yuv->height = h;
    pruefe(av_frame_get_buffer(yuv.get(), 0));
    const std::ptrdiff_t zeilenBytes = (static_cast<std::ptrdiff_t>(w) * 4 + 63) / 64 * 64;
    std::array<std::unique_ptr<uint8_t, SpeicherFrei>, 2> bgra;
    std::array<Bildpuffer, 2> rahmen;
    for (std::size_t b = 0; b < bgra.size(); ++b) {
        bgra[b].reset(static_cast<uint8_t*>(av_malloc(static_cast<std::size_t>(zeilenBytes) * static_cast<std::size_t>(h))));
        if (!bgra[b]) scheitere(AVERROR(ENOMEM));
        rahmen[b] = Bildpuffer{bgra[b].get(), zeilenBytes, w, h};
    }
    std::unique_ptr<SwsContext, WandlerFrei> wandler(
        sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!wandler) scheitere(AVERROR(ENOMEM));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(wandler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    std::unique_ptr<AVPacket, PaketFrei> paket(av_packet_alloc());
    if (!paket) scheitere(AVERROR(ENOMEM));

    // The file: a temporary one beside the target, removed on every failure.
    std::optional<Ersatzdatei> datei;
    try {
        datei.emplace(nach);
    } catch (const std::system_error& e) {
        scheitere(AVERROR(e.code().value()));
    }
    int fd = datei->fd();
    auto* puffer = static_cast<uint8_t*>(av_malloc(ausgabePuffer));
    if (puffer == nullptr) scheitere(AVERROR(ENOMEM));
    std::unique_ptr<AVIOContext, AusgabeFrei> ausgabe(
        avio_alloc_context(puffer, ausgabePuffer, 1, &fd, nullptr, schreibe, suche));
    if (!ausgabe) {
        av_free(puffer);
        scheitere(AVERROR(ENOMEM));
    }
    ausgabe->seekable = AVIO_SEEKABLE_NORMAL;
    format->pb = ausgabe.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    pruefe(avformat_write_header(format.get(), nullptr));

    const auto schreibePakete = [&] {
        for (;;) {
            const int r = avcodec_receive_packet(&k, paket.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            pruefe(r);
            av_packet_rescale_ts(paket.get(), k.time_base, strom->time_base);
            paket->stream_index = strom->index;
            const int geschrieben = av_write_frame(format.get(), paket.get());
            av_packet_unref(paket.get());
            pruefe(geschrieben);
        }
    };

    // Converts and encodes one drawn frame; one at a time, in frame order.
    const auto kodiere = [&](const Bildpuffer& bild, int64_t i) {
        // The encoder may still hold the previous frame's planes.
        pruefe(av_frame_make_writable(yuv.get()));
        const uint8_t* const quelle[1] = {bild.daten};
        const int quellZeile[1] = {static_cast<int>(bild.zeilenBytes)};
        if (sws_scale(wandler.get(), quelle, quellZeile, 0, h, yuv->data, yuv->linesize) != h)
            scheitere(AVERROR(EINVAL));
        yuv->pts = i;
        pruefe(avcodec_send_frame(&k, yuv.get()));
        schreibePakete();
    };
    const auto fertig = [&](int64_t anzahl) {
        if (fortschritt) fortschritt(static_cast<double>(anzahl) / static_cast<double>(bilder));
    };
    {
        // Declared last, so that on a failure it waits for the running
        // encode before the buffers and the encoder go.
        std::future<void> laufend;
        for (int64_t i = 0; i < bilder; ++i) {
            const Bildpuffer& bild = rahmen[static_cast<std::size_t>(i % 2)];
            fuelleBild(i, bild);
            if (laufend.valid()) {
                laufend.get();
                fertig(i);
            }
            laufend = std::async(std::launch::async, kodiere, std::cref(bild), i);
        }
        laufend.get();
        fertig(bilder);
    }
    pruefe(avcodec_send_frame(&k, nullptr));
    schreibePakete();
    pruefe(av_write_trailer(format.get()));
    avio_flush(ausgabe.get());
    pruefe(ausgabe->error);

    try {
        datei->ersetze();
    } catch (const std::system_error& e) {
        scheitere(AVERROR(e.code().value()));
    }
}

}  // namespace kavoskop
