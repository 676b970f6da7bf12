// liesDicom on arbitrary bytes: it must give a record, no record or a
// DicomFehler, never crash, hang or read outside the data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "dicom/dicom_datei.hpp"
#include "dicom/dicom_fehler.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    try {
        // The header reader on its own: a record marked incomplete has a
        // usable geometry and no pixels.
        const auto kopf = kavoskop::liesDicomKopf(std::span<const uint8_t>(daten, groesse), "fuzz.dcm");
        if (kopf && kopf->unvollstaendig &&
            (!kopf->pixel.empty() || kopf->rows < 1 || kopf->rows > 8192 || kopf->cols < 1 || kopf->cols > 8192))
            std::abort();
        // A few bytes of JPEG 2000 can stand for a frame of 8192 x 8192:
        // many such frames are decoded one by one (the volume's size check
        // comes first when they are loaded), not all into one buffer.
        if (kopf && kopf->verfahren != kavoskop::Schicht::Verfahren::keins &&
            static_cast<uint64_t>(kopf->rows * kopf->cols * (kopf->bits / 8)) * static_cast<uint64_t>(kopf->frames) >
                (uint64_t{64} << 20)) {
            const auto frame = kavoskop::dekodiereFrame(*kopf, 0);
            if (frame.size() != static_cast<std::size_t>(kopf->rows * kopf->cols * (kopf->bits / 8))) std::abort();
            return 0;
        }
        auto s = kavoskop::liesDicom(std::span<const uint8_t>(daten, groesse), "fuzz.dcm");
        if (s) {
            // The record's promise: enough pixel bytes for all frames.
            const uint64_t bedarf = static_cast<uint64_t>(s->rows * s->cols * (s->bits / 8)) *
                                    static_cast<uint64_t>(s->frames);
            if (s->pixel.size() < bedarf || s->rows < 1 || s->cols < 1) std::abort();
            s->pixel.lies([bedarf](std::span<const uint8_t> pixel) {
                volatile uint8_t letztes = pixel[bedarf - 1];
                (void)letztes;
            });
        }
    } catch (const kavoskop::DicomFehler&) {
    }
    return 0;
}
