# The peer of the 3-D images: VTK draws the same volume with the same camera
# at 2000 x 2000 (off screen), three ways:
#   cpu    vtkFixedPointVolumeRayCastMapper, 2 threads, a steep opacity ramp
#          at the threshold, shaded, the same sample distance (diagonal / 640)
#   poly   the marching-cubes surface at the threshold, one frame of polygon
#          rendering (extraction printed once as vtk_mc_s)
#   mip    vtkGPUVolumeRayCastMapper in maximum-intensity mode
# All three are set up and drawn once first; then "bereit" is printed and
# each line "cpu", "poly" or "mip" on standard input draws one frame of that
# kind and answers "vtk_<name>_s: seconds", so that the caller can alternate
# with its own frames on a machine whose load changes. An empty line or the
# end of input ends the program.
# Arguments: RAW nx ny nz dx dy dz schwelle gier nick zoom lo mipHi
# For a look at the framing: KAVOSKOP_VTK_SEITE sets another image side,
# KAVOSKOP_VTK_BILDER a folder that receives the three pictures as PNG.
import os
import sys
import time

import numpy as np
import vtk
from vtk.util import numpy_support

roh = sys.argv[1]
nx, ny, nz = (int(a) for a in sys.argv[2:5])
dx, dy, dz = (float(a) for a in sys.argv[5:8])
schwelle, gier, nick, zoom, lo, miphi = (float(a) for a in sys.argv[8:14])
seite = int(os.environ.get("KAVOSKOP_VTK_SEITE", "2000"))
ablage = os.environ.get("KAVOSKOP_VTK_BILDER")

vtk.vtkMultiThreader.SetGlobalMaximumNumberOfThreads(2)
werte = np.fromfile(roh, dtype="<i2")
bild = vtk.vtkImageData()
bild.SetDimensions(nx, ny, nz)
bild.SetSpacing(dx, dy, dz)
# Voxel centres at (i + 0.5) * spacing, as in the program's frame.
bild.SetOrigin(dx / 2, dy / 2, dz / 2)
bild.GetPointData().SetScalars(numpy_support.numpy_to_vtk(werte, deep=True, array_type=vtk.VTK_SHORT))

ausdehnung = np.array([nx * dx, ny * dy, nz * dz])
mitte = ausdehnung / 2
diag = float(np.linalg.norm(ausdehnung))
blickt = np.array([np.sin(gier) * np.cos(nick), np.cos(gier) * np.cos(nick), -np.sin(nick)])
oben = np.array([np.sin(gier) * np.sin(nick), np.cos(gier) * np.sin(nick), np.cos(nick)])


def fenster():
    w = vtk.vtkRenderWindow()
    w.SetOffScreenRendering(1)
    w.SetSize(seite, seite)
    r = vtk.vtkRenderer()
    r.SetBackground(0, 0, 0)
    w.AddRenderer(r)
    k = r.GetActiveCamera()
    k.ParallelProjectionOn()
    k.SetFocalPoint(*mitte)
    k.SetPosition(*(mitte - blickt * 2 * diag))
    k.SetViewUp(*oben)
    # The field's height spans diag / zoom millimetres.
    k.SetParallelScale(diag / (2 * zoom))
    r.ResetCameraClippingRange()
    return w, r


def erstesBild(w, name):
    w.Render()
    w.WaitForCompletion()
    if ablage:
        fang = vtk.vtkWindowToImageFilter()
        fang.SetInput(w)
        fang.Update()
        schreiber = vtk.vtkPNGWriter()
        schreiber.SetFileName(os.path.join(ablage, name + ".png"))
        schreiber.SetInputConnection(fang.GetOutputPort())
        schreiber.Write()


def einBild(w, drehen):
    if drehen:
        w.GetRenderers().GetFirstRenderer().GetActiveCamera().Azimuth(0.5)
    t = time.perf_counter()
    w.Render()
    w.WaitForCompletion()
    return time.perf_counter() - t


def knochenVolumen(abbilder, opazitaet, farbe, schattiert):
    eigenschaft = vtk.vtkVolumeProperty()
    eigenschaft.SetScalarOpacity(opazitaet)
    eigenschaft.SetColor(farbe)
    eigenschaft.SetInterpolationTypeToLinear()
    if schattiert:
        eigenschaft.ShadeOn()
        eigenschaft.SetAmbient(0.22)
        eigenschaft.SetDiffuse(0.78)
        eigenschaft.SetSpecular(0.0)
    v = vtk.vtkVolume()
    v.SetMapper(abbilder)
    v.SetProperty(eigenschaft)
    return v


# CPU ray caster, iso-like: opacity jumps from 0 to 1 at the threshold.
w_cpu, r = fenster()
m = vtk.vtkFixedPointVolumeRayCastMapper()
m.SetInputData(bild)
m.SetNumberOfThreads(2)
m.SetAutoAdjustSampleDistances(0)
m.SetSampleDistance(diag / 640)
m.SetImageSampleDistance(1.0)
o = vtk.vtkPiecewiseFunction()
o.AddPoint(-32768, 0)
o.AddPoint(schwelle - 1, 0)
o.AddPoint(schwelle, 1)
o.AddPoint(32767, 1)
f = vtk.vtkColorTransferFunction()
f.AddRGBPoint(-32768, 0.933, 0.910, 0.863)
f.AddRGBPoint(32767, 0.933, 0.910, 0.863)
r.AddVolume(knochenVolumen(m, o, f, True))
r.ResetCameraClippingRange()
erstesBild(w_cpu, "vtk_cpu")

# Marching cubes and polygons.
t = time.perf_counter()
mc = vtk.vtkMarchingCubes()
mc.SetInputData(bild)
mc.SetValue(0, schwelle)
mc.ComputeNormalsOn()
mc.Update()
print(f"vtk_mc_s: {time.perf_counter() - t:.4f}")
print(f"vtk_mc_dreiecke: {mc.GetOutput().GetNumberOfCells()}")
w_poly, r = fenster()
pm = vtk.vtkPolyDataMapper()
pm.SetInputConnection(mc.GetOutputPort())
pm.ScalarVisibilityOff()
a = vtk.vtkActor()
a.SetMapper(pm)
a.GetProperty().SetColor(0.933, 0.910, 0.863)
r.AddActor(a)
r.ResetCameraClippingRange()
erstesBild(w_poly, "vtk_poly")

# GPU ray caster, maximum intensity.
w_mip, r = fenster()
g = vtk.vtkGPUVolumeRayCastMapper()
g.SetInputData(bild)
g.SetBlendModeToMaximumIntensity()
g.SetAutoAdjustSampleDistances(0)
g.SetSampleDistance(diag / 640)
o = vtk.vtkPiecewiseFunction()
o.AddPoint(lo, 0)
o.AddPoint(miphi, 1)
f = vtk.vtkColorTransferFunction()
f.AddRGBPoint(lo, 0, 0, 0)
f.AddRGBPoint(miphi, 1, 1, 1)
r.AddVolume(knochenVolumen(g, o, f, False))
r.ResetCameraClippingRange()
erstesBild(w_mip, "vtk_gpu_mip")

# The polygons turn a little before each frame, so that no cached image is shown.
fenster_von = {"cpu": (w_cpu, False), "poly": (w_poly, True), "mip": (w_mip, False)}
print("bereit", flush=True)
while True:
    name = sys.stdin.readline().strip()
    if name not in fenster_von:
        break
    w, drehen = fenster_von[name]
    print(f"vtk_{name}_s: {einBild(w, drehen):.4f}", flush=True)
