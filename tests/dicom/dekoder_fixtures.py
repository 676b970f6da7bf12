"""Unpacks DICOM files for the decoder tests with pydicom, an independent
DICOM implementation. Several jobs per call, separated by ";":

  fragmente DATEI ZIEL   all fragments of the single frame, concatenated
                         (their number goes to ZIEL.anzahl)
  teile DATEI ZIEL       each fragment on its own, ZIEL.0, ZIEL.1, ... (their
                         number goes to ZIEL.anzahl)
  pixel DATEI ZIEL       the raw Pixel Data value of an uncompressed file
  dekodiert DATEI ZIEL   pydicom's own decoding, little-endian samples
"""
import sys

import pydicom
from pydicom.encaps import generate_pixel_data_fragment, get_frame_offsets
from pydicom.filebase import DicomBytesIO


def fragmente(datei, ziel):
    strom = DicomBytesIO(pydicom.dcmread(datei).PixelData)
    strom.is_little_endian = True
    get_frame_offsets(strom)  # steps over the offset table
    teile = list(generate_pixel_data_fragment(strom))
    with open(ziel, "wb") as f:
        f.write(b"".join(teile))
    with open(ziel + ".anzahl", "w") as f:
        f.write(str(len(teile)))


def teile(datei, ziel):
    strom = DicomBytesIO(pydicom.dcmread(datei).PixelData)
    strom.is_little_endian = True
    get_frame_offsets(strom)
    teile = list(generate_pixel_data_fragment(strom))
    for i, t in enumerate(teile):
        with open(ziel + "." + str(i), "wb") as f:
            f.write(t)
    with open(ziel + ".anzahl", "w") as f:
        f.write(str(len(teile)))


def pixel(datei, ziel):
    with open(ziel, "wb") as f:
        f.write(pydicom.dcmread(datei).PixelData)


def dekodiert(datei, ziel):
    a = pydicom.dcmread(datei).pixel_array
    with open(ziel, "wb") as f:
        f.write(a.astype(a.dtype.newbyteorder("<")).tobytes())


def main(argv):
    befehle = {"fragmente": fragmente, "teile": teile, "pixel": pixel, "dekodiert": dekodiert}
    job = []
    for wort in argv + [";"]:
        if wort != ";":
            job.append(wort)
        elif job:
            befehle[job[0]](*job[1:])
            job = []


if __name__ == "__main__":
    main(sys.argv[1:])
