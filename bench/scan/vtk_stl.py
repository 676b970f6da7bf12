# Peer timing for bench_scan: VTK's STL reader on the same binary STL file.
# Argument: the file. Prints "vtk_stl_s: seconds" (CPU time, best of three,
# as the C++ side measures) and the triangle count VTK read.
import sys
import time

import vtk

beste = float("inf")
dreiecke = 0
for _ in range(3):
    leser = vtk.vtkSTLReader()
    leser.SetFileName(sys.argv[1])
    t = time.process_time()
    leser.Update()
    beste = min(beste, time.process_time() - t)
    dreiecke = leser.GetOutput().GetNumberOfCells()
    del leser
print(f"vtk_stl_s: {beste:.4f}")
print(f"vtk_dreiecke: {dreiecke}")
