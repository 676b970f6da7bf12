/*
 * Encodes DICOM data sets as little-endian bytes in memory and writes finished byte blocks to
 * disk. A DicomSchreiber appends to one buffer: kopf writes tag, VR and length, and the value
 * methods pass through element, which pads to even length. ctSchicht turns a slice description
 * into elements in ascending tag order and, unless told otherwise, lets mitMeta put preamble and
 * file meta group in front. Neither tag order nor the closing of sequences and items is checked,
 * so the order of calls alone decides whether the result is well formed.
 */
#include "dicom_schreiben.hpp"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace kavoskop {

namespace {
// In explicit VR these types carry two reserved bytes and a 32-bit length; all others get a 16-bit
// length. A type missing from this list would shift every byte a reader takes after its header.
bool langeVR(std::string_view vr) {
    for (std::string_view l : {"OB", "OW", "OF", "SQ", "UT", "UN", "OD", "OL", "UC", "UR", "OV", "SV", "UV"})
        if (vr == l) return true;
    return false;
}
}  // namespace

// Shifts instead of a memory copy make the byte order independent of the host: 0x7FE0 becomes E0
// 7F.
void DicomSchreiber::u16(uint16_t w) {
    daten_.push_back(static_cast<uint8_t>(w & 0xFF));
    daten_.push_back(static_cast<uint8_t>(w >> 8));
}

void DicomSchreiber::u32(uint32_t w) {
    u16(static_cast<uint16_t>(w & 0xFFFF));
    u16(static_cast<uint16_t>(w >> 16));
}

DicomSchreiber& DicomSchreiber::kopf(uint16_t gruppe, uint16_t element, std::string_view vr, uint32_t laenge) {
    // A tag is two separate 16-bit numbers, not one 32-bit number: (0028,0010) is written as 28 00
    // 10 00.
    u16(gruppe);
    u16(element);
    // Items and delimiters of group FFFE have no VR even in explicit encoding; their 32-bit length
    // follows the tag directly.
    if (gruppe != 0xFFFE && explizit_) {
        const char a = vr.size() > 0 ? vr[0] : ' ', b = vr.size() > 1 ? vr[1] : ' ';
        daten_.push_back(static_cast<uint8_t>(a));
        daten_.push_back(static_cast<uint8_t>(b));
        if (langeVR(vr)) {
            u16(0);
            u32(laenge);
        } else {
            // This also rules out the undefined length FFFFFFFF for short VRs. Implicit encoding
            // has no such limit, as its lengths are always 32 bits wide.
            if (laenge > 0xFFFF) throw std::length_error("Wert zu lang für eine 2-Byte-Länge");
            u16(static_cast<uint16_t>(laenge));
        }
    } else {
        u32(laenge);
    }
    return *this;
}

DicomSchreiber& DicomSchreiber::element(uint16_t gruppe, uint16_t element, std::string_view vr,
                                        std::span<const uint8_t> wert, uint8_t fuell) {
    // DICOM values have even length, and the header counts the fill byte: three bytes are
    // announced as four.
    const bool ungerade = wert.size() % 2 != 0;
    kopf(gruppe, element, vr, static_cast<uint32_t>(wert.size() + (ungerade ? 1 : 0)));
    daten_.insert(daten_.end(), wert.begin(), wert.end());
    if (ungerade) daten_.push_back(fuell);
    return *this;
}

// The UID 1.2.840.10008.1.2 has 17 characters, so it is written with length 18 and a closing NUL.
DicomSchreiber& DicomSchreiber::text(uint16_t gruppe, uint16_t element_, std::string_view vr,
                                     std::string_view wert) {
    auto p = reinterpret_cast<const uint8_t*>(wert.data());
    return element(gruppe, element_, vr, std::span<const uint8_t>(p, wert.size()), vr == "UI" ? 0 : ' ');
}

// The values {0.8, 0.8} become the text 0.8\0.8, seven characters plus one space. For IS the
// fraction is cut off, not rounded.
DicomSchreiber& DicomSchreiber::zahlen(uint16_t gruppe, uint16_t element_, std::string_view vr,
                                       std::span<const double> werte) {
    std::string t;
    for (std::size_t i = 0; i < werte.size(); ++i) {
        if (i) t += '\\';
        char puffer[64];
        // %.10g keeps DS within its 16 characters for the usual values.
        if (vr == "IS")
            std::snprintf(puffer, sizeof puffer, "%lld", static_cast<long long>(werte[i]));
        else
            std::snprintf(puffer, sizeof puffer, "%.10g", werte[i]);
        t += puffer;
    }
    return text(gruppe, element_, vr, t);
}

DicomSchreiber& DicomSchreiber::us(uint16_t gruppe, uint16_t element_, uint16_t wert) {
    // The local array may go out of scope afterwards, because element copies the bytes into the
    // buffer.
    const uint8_t b[2] = {static_cast<uint8_t>(wert & 0xFF), static_cast<uint8_t>(wert >> 8)};
    return element(gruppe, element_, "US", b);
}

DicomSchreiber& DicomSchreiber::ul(uint16_t gruppe, uint16_t element_, uint32_t wert) {
    const uint8_t b[4] = {static_cast<uint8_t>(wert), static_cast<uint8_t>(wert >> 8),
                          static_cast<uint8_t>(wert >> 16), static_cast<uint8_t>(wert >> 24)};
    return element(gruppe, element_, "UL", b);
}

// The undefined length lets content be appended without knowing its size. In return the caller
// must end each item with itemEnde and the sequence with sequenzEnde.
DicomSchreiber& DicomSchreiber::sequenzAnfang(uint16_t gruppe, uint16_t element_) {
    return kopf(gruppe, element_, "SQ", 0xFFFFFFFFu);
}
DicomSchreiber& DicomSchreiber::itemAnfang() { return kopf(0xFFFE, 0xE000, "", 0xFFFFFFFFu); }
DicomSchreiber& DicomSchreiber::itemEnde() { return kopf(0xFFFE, 0xE00D, "", 0); }
DicomSchreiber& DicomSchreiber::sequenzEnde() { return kopf(0xFFFE, 0xE0DD, "", 0); }

DicomSchreiber& DicomSchreiber::gekapselt(const std::vector<std::vector<uint8_t>>& fragmente,
                                          std::span<const uint8_t> offsetTabelle) {
    kopf(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu);
    // This first item is written even for an empty table, with length 0; otherwise a reader would
    // take the first fragment for the offset table.
    kopf(0xFFFE, 0xE000, "", static_cast<uint32_t>(offsetTabelle.size()));
    roh(offsetTabelle);
    for (const auto& f : fragmente) {
        const bool ungerade = f.size() % 2 != 0;
        // The offset table is written as given, so its offsets must allow for header and padding:
        // a fragment of 5 bytes takes 8 + 6 = 14 bytes, and the next one starts at offset 14.
        kopf(0xFFFE, 0xE000, "", static_cast<uint32_t>(f.size() + (ungerade ? 1 : 0)));
        roh(f);
        if (ungerade) daten_.push_back(0);
    }
    return sequenzEnde();
}

// Adds no header and no padding, so the bytes must already be complete elements or of even length.
DicomSchreiber& DicomSchreiber::roh(std::span<const uint8_t> bytes) {
    daten_.insert(daten_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<uint8_t> mitMeta(std::span<const uint8_t> datensatz, std::string_view transferSyntax,
                             std::string_view sopKlasse, std::string_view sopInstanz) {
    // The meta group is explicit VR whatever the data set uses. The data set itself is not
    // converted and must already be encoded as transferSyntax says.
    DicomSchreiber inhalt(true);
    const uint8_t version[2] = {0, 1};
    inhalt.element(0x0002, 0x0001, "OB", version)
        .text(0x0002, 0x0002, "UI", sopKlasse)
        .text(0x0002, 0x0003, "UI", sopInstanz)
        .text(0x0002, 0x0010, "UI", transferSyntax)
        .text(0x0002, 0x0012, "UI", "1.2.826.0.1.3680043.2.1125.99")
        .text(0x0002, 0x0013, "SH", "KAVOSKOP");
    // The group length comes first but counts the bytes after its own element, so the rest is
    // built in a writer of its own beforehand.
    DicomSchreiber meta(true);
    meta.ul(0x0002, 0x0000, static_cast<uint32_t>(inhalt.bytes().size())).roh(inhalt.bytes());

    std::vector<uint8_t> aus(128, 0);
    for (char c : std::string_view("DICM")) aus.push_back(static_cast<uint8_t>(c));
    aus.insert(aus.end(), meta.bytes().begin(), meta.bytes().end());
    aus.insert(aus.end(), datensatz.begin(), datensatz.end());
    return aus;
}

std::vector<uint8_t> ctSchicht(const CTSchicht& s) {
    // A given transferSyntax changes only the name in the meta group; the encoding of the elements
    // still follows explizit, so the two have to agree.
    const std::string syntax = !s.transferSyntax.empty() ? s.transferSyntax
                               : s.explizit            ? std::string(ts::explizit)
                                                       : std::string(ts::implizit);
    const std::string klasse = "1.2.840.10008.5.1.4.1.1.2";  // CT Image Storage
    DicomSchreiber d(s.explizit);
    auto zahl = [&](uint16_t g, uint16_t e, const char* vr, double w) {
        d.zahlen(g, e, vr, std::span<const double>(&w, 1));
    };
    d.text(0x0008, 0x0016, "UI", klasse).text(0x0008, 0x0018, "UI", s.sopInstanz).text(0x0008, 0x0060, "CS", "CT");
    if (s.dicke) zahl(0x0018, 0x0050, "DS", *s.dicke);
    if (s.abstand) zahl(0x0018, 0x0088, "DS", *s.abstand);
    // Slices with the same series UID thereby share one study UID as well.
    d.text(0x0020, 0x000D, "UI", s.serie + ".0");
    d.text(0x0020, 0x000E, "UI", s.serie);
    if (s.instanz) zahl(0x0020, 0x0013, "IS", static_cast<double>(*s.instanz));
    if (s.ipp) d.zahlen(0x0020, 0x0032, "DS", *s.ipp);
    if (s.iop) d.zahlen(0x0020, 0x0037, "DS", *s.iop);
    d.us(0x0028, 0x0002, 1).text(0x0028, 0x0004, "CS", "MONOCHROME2");
    if (s.frames) zahl(0x0028, 0x0008, "IS", static_cast<double>(*s.frames));
    d.us(0x0028, 0x0010, static_cast<uint16_t>(s.rows)).us(0x0028, 0x0011, static_cast<uint16_t>(s.cols));
    if (s.spacing) d.zahlen(0x0028, 0x0030, "DS", *s.spacing);
    // The high bit is the stored bits less one: 12 stored bits in 16 give 11, and without a
    // separate value 16 gives 15.
    const int gespeichert = s.gespeichert.value_or(s.bits);
    d.us(0x0028, 0x0100, static_cast<uint16_t>(s.bits))
        .us(0x0028, 0x0101, static_cast<uint16_t>(gespeichert))
        .us(0x0028, 0x0102, static_cast<uint16_t>(gespeichert - 1))
        .us(0x0028, 0x0103, s.vorzeichen ? 1 : 0);
    if (s.inter) zahl(0x0028, 0x1052, "DS", *s.inter);
    if (s.slope) zahl(0x0028, 0x1053, "DS", *s.slope);
    // Fragments take precedence; pixel is then ignored.
    if (!s.fragmente.empty())
        d.gekapselt(s.fragmente, s.offsetTabelle);
    else
        d.element(0x7FE0, 0x0010, s.bits == 8 ? "OB" : "OW", s.pixel);
    // Without meta the bare data set is returned, and the transfer syntax appears nowhere in it.
    if (!s.meta) return d.bytes();
    return mitMeta(d.bytes(), syntax, klasse, s.sopInstanz);
}

std::vector<uint8_t> alsBytes(std::span<const int16_t> werte) {
    std::vector<uint8_t> aus(werte.size() * 2);
    for (std::size_t i = 0; i < werte.size(); ++i) {
        // The cast keeps the two's complement pattern: -1024 becomes 0xFC00 and is stored as 00
        // FC.
        const auto w = static_cast<uint16_t>(werte[i]);
        aus[2 * i] = static_cast<uint8_t>(w & 0xFF);
        aus[2 * i + 1] = static_cast<uint8_t>(w >> 8);
    }
    return aus;
}

std::vector<uint8_t> alsBytes(std::span<const uint16_t> werte) {
    std::vector<uint8_t> aus(werte.size() * 2);
    for (std::size_t i = 0; i < werte.size(); ++i) {
        aus[2 * i] = static_cast<uint8_t>(werte[i] & 0xFF);
        aus[2 * i + 1] = static_cast<uint8_t>(werte[i] >> 8);
    }
    return aus;
}

void schreibeDatei(const std::filesystem::path& pfad, std::span<const uint8_t> bytes) {
    std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
    aus.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, so that errors while flushing are reported too.
    aus.close();
    if (!aus) throw std::runtime_error("Datei lässt sich nicht schreiben: " + pfad.string());
}

}  // namespace kavoskop
