# Peer timing for bench_scan: VTK's STL reader on the same binary STL file.
# Argument: the file. Prints "vtk_stl_s: seconds" (wall time) and
# "vtk_stl_cpu_s: seconds" (CPU time), each the best of five as the C++ side
# measures, and the triangle count VTK read.
import sys
import time

import vtk

beste = float("inf")
besteCpu = float("inf")
dreiecke = 0
for _ in range(5):
    leser = vtk.vtkSTLReader()
    leser.SetFileName(sys.argv[1])
    w = time.perf_counter()
    t = time.process_time()
    leser.Update()
    besteCpu = min(besteCpu, time.process_time() - t)
    beste = min(beste, time.perf_counter() - w)
    dreiecke = leser.GetOutput().GetNumberOfCells()
    del leser
print(f"vtk_stl_s: {beste:.4f}")
print(f"vtk_stl_cpu_s: {besteCpu:.4f}")
print(f"vtk_dreiecke: {dreiecke}")
