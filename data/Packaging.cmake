# The Debian package: cmake -DCMAKE_INSTALL_PREFIX=/usr, build, then cpack -G DEB.
set(CPACK_PACKAGE_NAME zemlisto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ZEMlisto developers")
set(CPACK_PACKAGE_CONTACT "ZEMlisto developers <zemlisto@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "playlist writer for a music catalogue")
# Debian's long description: CPack puts the summary line before it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ZEMlisto writes M3U playlists for the albums and playlists of a music
catalogue kept in a Jet or Access file. It learns the catalogue and the
selection from the catalogue host on the session bus, reads the file itself
and copies audio files where asked.
.
The package holds the desktop program, the command line zemlisto-run and the
stand-in host catraxx-dataserver, which the session bus starts on demand.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries come from dpkg-shlibdeps; what is loaded at run time is named here:
# Qt's platform plugins, the bus that starts the stand-in, the desktop opener.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, default-dbus-session-bus | dbus-session-bus")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
