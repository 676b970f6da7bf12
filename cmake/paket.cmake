# The Debian package kavoskop_VERSION_amd64.deb, made by CPack from the
# install rules (`make paket`, or `cpack -G DEB` in the build folder).
#
# Its dependencies are what dpkg-shlibdeps finds for the program's libraries;
# the desktop, MIME, icon and manual databases are brought up to date by the
# file triggers of the packages that own them, so the package has no
# maintainer scripts.

# Installing builds nothing: `make paket` builds the program and its
# documents, and the whole tree (tests, benchmarks) stays out of it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavoskop)
set(CPACK_PACKAGE_VENDOR "Kavoskop")
set(CPACK_PACKAGE_CONTACT "${KAVOSKOP_BETREUER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dental cone-beam CT (DVT) for teaching / DVT-Aufnahmen für die Lehre")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Kavoskop prepares dental cone-beam CT data (DICOM) for teaching, talks and
case presentations: axial, coronal and sagittal planes beside a ray-cast 3-D
view, measuring, marking gray ranges, region growing, closed STL surfaces,
placing an intraoral surface scan, PNG images and MP4 films, and
command-line switches for scripts. Its user interface is German. Kavoskop is
no medical device; it is not meant for diagnosis or treatment planning.

Kavoskop bereitet DVT-Aufnahmen (DICOM) für Lehre, Vorträge und
Fallpräsentationen auf: axiale, koronale und sagittale Ebenen neben einer
3D-Ansicht, Messen, Markieren von Grauwertbereichen, Gebietswachstum,
geschlossene STL-Flächen, Einpassen eines Intraoralscans, PNG-Bilder und
MP4-Filme sowie Schalter für Skripte. Kavoskop ist kein Medizinprodukt und
nicht für Diagnose oder Behandlungsplanung gedacht.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialog texts in German; the program runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
