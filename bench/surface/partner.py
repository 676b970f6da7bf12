# Peer timings for bench_oberflaeche: SciPy's connected-component labelling
# and scikit-image's marching cubes on the same in-range mask.
# Arguments: mask file (uint8, x fastest), nx, ny, nz, dx, dy, dz.
# Prints "name: seconds" lines (CPU time, as the C++ side measures).
import sys
import time

import numpy as np
from scipy import ndimage
from skimage import measure

datei = sys.argv[1]
nx, ny, nz = map(int, sys.argv[2:5])
dx, dy, dz = map(float, sys.argv[5:8])
maske = np.fromfile(datei, dtype=np.uint8).reshape(nz, ny, nx).astype(bool)

struktur = ndimage.generate_binary_structure(3, 1)
beste = float("inf")
for _ in range(2):
    t = time.process_time()
    marken, anzahl = ndimage.label(maske, structure=struktur)
    beste = min(beste, time.process_time() - t)
del marken
print(f"scipy_label_s: {beste:.4f}")

# marching_cubes wants a float field; the conversion is not timed.
feld = maske.astype(np.float32)
beste = float("inf")
for _ in range(2):
    t = time.process_time()
    punkte, dreiecke, _, _ = measure.marching_cubes(feld, level=0.5, spacing=(dz, dy, dx))
    beste = min(beste, time.process_time() - t)
print(f"skimage_mc_s: {beste:.4f}")
print(f"skimage_dreiecke: {len(dreiecke)}")
