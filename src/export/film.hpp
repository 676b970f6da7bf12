#pragma once
// The two films: a run through the slices of one plane, shown as the
// three-plane row with the film's plane moving, and a full turn of the 3-D
// view about the volume's z axis. Both are written by schreibeVideo.
//
// Threads: both functions block their caller for the whole film and are
// meant for a worker thread. GPU frames are rendered by `Zeichner::rendere`,
// which runs on the GUI thread while the caller waits for the bytes; the GUI
// thread must therefore keep its event loop running, and nothing may replace
// the renderer's volume while a film is written (the model's `arbeit` sees
// to that).
#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/abbruch.hpp"
#include "dicom/volumen.hpp"
#include "export/video.hpp"
#include "render/grafik.hpp"
#include "render/zustand.hpp"

namespace kavoskop {

// The films the program writes: the slice run lasts about 10 seconds as a
// row 1920 pixels wide, at 10 to 60 frames a second and at most 400 frames;
// the turn 8 seconds (at least one) at 1080 x 1080 pixels and 30 frames a second.
inline constexpr double fahrtSekunden = 10;
inline constexpr int64_t fahrtBreite = 1920;
inline constexpr int32_t fahrtBilderJeSekundeMin = 10;
inline constexpr int32_t fahrtBilderJeSekundeMax = 60;
inline constexpr int64_t fahrtHoechstensBilder = 400;
inline constexpr double drehSekunden = 8;
inline constexpr int drehKante = 1080;
inline constexpr int32_t drehBilderJeSekunde = 30;

// Frames of a slice run over `schichten` slices lasting about `sekunden`:
// every `schritt`-th slice from 0 (schritt = max(1, ceil(schichten / 400)),
// so at most 400 frames), `bilder` frames at `fps` = bilder / sekunden
// rounded half away from zero and clamped to 10 .. 60.
struct Fahrplan {
    int64_t schritt = 1;
    int64_t bilder = 0;
    int32_t fps = fahrtBilderJeSekundeMin;
    bool operator==(const Fahrplan&) const = default;
};
Fahrplan fahrplan(int64_t schichten, double sekunden = fahrtSekunden);

// Slices along the plane's axis: nz for axial, ny for koronal, nx for sagittal.
int64_t schichten(const Volumen& vol, Ebene ebene);

// The slice run of `ebene` at the size of `felderReihe(breite)`. Frame i
// shows the snapshot with the point moved to the frame's slice along the
// plane's axis. With a renderer, which must hold `vol` (the caller asks
// `haelt` on the renderer's thread before the job starts), frames come from
// the GPU with every overlay of the plane fields (crosshair, marking tint,
// measurement, scan sections, point-pair markers); with nullptr from the CPU
// planes with window and crosshair only.
// Throws FilmFehler ("Die Grafikkarte hat kein Bild geliefert." when a GPU
// frame fails).
//
// Both films throw Abgebrochen once `abbruch` is set (looked at before every
// frame); like any failure, that leaves no new file and an earlier one as it was.
void schreibeFilm(Grafik* zeichner, const Volumen& vol, Ebene ebene, const Zustand& zustand,
                  const std::filesystem::path& nach, double sekunden = fahrtSekunden, int64_t breite = fahrtBreite,
                  const std::function<void(double)>& fortschritt = {}, const Abbruch* abbruch = nullptr);

// The turn of the 3-D view at `kante` x `kante` pixels: max(30, floor(30 *
// sekunden)) frames at 30 per second, frame i with the snapshot's yaw plus
// i * 2 pi / frames, so the last frame stops one step short of the first and
// the film loops. Needs a renderer that holds the volume (asked as above); with
// nullptr FilmFehler "Die 3D-Ansicht steht für dieses Volumen nicht zur
// Verfügung." before anything is written.
void schreibeDrehfilm(Grafik* zeichner, const Zustand& zustand,
                      const std::filesystem::path& nach, double sekunden = drehSekunden, int kante = drehKante,
                      const std::function<void(double)>& fortschritt = {}, const Abbruch* abbruch = nullptr);

}  // namespace kavoskop
