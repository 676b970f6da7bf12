"""Reads a written sample series with pydicom and checks it against the
volume the generator makes in memory (raw int16, x fastest).

Arguments: DVT_FOLDER RAW_FILE NX NY NZ VOXEL
Prints one line per problem and exits 1 if there is any.
"""
import pathlib
import sys

import numpy as np
import pydicom

ordner, roh = pathlib.Path(sys.argv[1]), sys.argv[2]
nx, ny, nz = (int(a) for a in sys.argv[3:6])
voxel = float(sys.argv[6])
fehler = []


def pruefe(bedingung, text):
    if not bedingung:
        fehler.append(text)


dateien = sorted(ordner.iterdir())
pruefe(len(dateien) == nz, f"{len(dateien)} Dateien statt {nz}")
schichten = []
for datei in dateien:
    with open(datei, "rb") as f:
        kopf = f.read(132)
    pruefe(kopf[128:132] == b"DICM", f"{datei.name}: keine Präambel")
    ds = pydicom.dcmread(datei)
    pruefe(ds.file_meta.TransferSyntaxUID == "1.2.840.10008.1.2.1", f"{datei.name}: Transfersyntax")
    pruefe(ds.Modality == "CT", f"{datei.name}: Modalität")
    pruefe((ds.Rows, ds.Columns) == (ny, nx), f"{datei.name}: Größe {ds.Rows}x{ds.Columns}")
    pruefe((ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation) == (16, 16, 15, 0),
           f"{datei.name}: Bits")
    pruefe(ds.PhotometricInterpretation == "MONOCHROME2", f"{datei.name}: Photometrie")
    pruefe([float(w) for w in ds.ImageOrientationPatient] == [1, 0, 0, 0, 1, 0], f"{datei.name}: Ausrichtung")
    pruefe(np.allclose([float(w) for w in ds.PixelSpacing], [voxel, voxel]), f"{datei.name}: Pixelgröße")
    pruefe(np.isclose(float(ds.SliceThickness), voxel) and np.isclose(float(ds.SpacingBetweenSlices), voxel),
           f"{datei.name}: Schichtdicke/-abstand")
    pruefe(float(ds.RescaleSlope) == 1.0 and float(ds.RescaleIntercept) == -1024.0, f"{datei.name}: Rescale")
    schichten.append((float(ds.ImagePositionPatient[2]), int(ds.InstanceNumber), datei.name, ds))

pruefe(len({s[3].SeriesInstanceUID for s in schichten}) == 1, "mehr als eine Serie")
pruefe(len({s[3].SOPInstanceUID for s in schichten}) == nz, "SOP-Instanzen nicht eindeutig")
schichten.sort(key=lambda s: s[0])
z = np.array([s[0] for s in schichten])
pruefe(np.allclose(np.diff(z), voxel, atol=1e-4), "Schichtpositionen nicht gleichmäßig im Voxelabstand")
pruefe([s[1] for s in schichten] == list(range(1, nz + 1)), "Bildnummern folgen nicht den Positionen")
namen = [s[2] for s in schichten]
pruefe(namen != sorted(namen) and namen != sorted(namen, reverse=True),
       "Dateinamen stehen in Schichtreihenfolge")

# Values with the rescale applied, in the volume's layout, against the memory copy.
volumen = np.stack([s[3].pixel_array.astype(np.int32) * int(s[3].RescaleSlope) + int(s[3].RescaleIntercept)
                    for s in schichten])
erwartet = np.fromfile(roh, dtype="<i2").reshape(nz, ny, nx).astype(np.int32)
abweichend = int(np.count_nonzero(volumen != erwartet))
pruefe(abweichend == 0, f"{abweichend} Voxel weichen vom Volumen im Speicher ab")
pruefe(volumen.min() >= -1024 and volumen.max() > 2500, f"Wertebereich {volumen.min()}..{volumen.max()}")

for f in fehler:
    print(f)
print(f"geprueft: {len(dateien)} Dateien, {len(fehler)} Fehler")
sys.exit(1 if fehler else 0)
