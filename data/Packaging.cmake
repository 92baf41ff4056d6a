# The Debian package (cpack -G DEB, run by scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vozodaz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The vozodaz developers <support@vozodaz.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "makes an intro of an audio CD: a segment of every track")
set(CPACK_PACKAGE_DESCRIPTION
  "From every track of an audio CD, vozodaz takes a segment of fixed length,\n\
joins the segments in track order and compresses them to one MP3 file, at a\n\
constant bitrate or a variable-bitrate quality step. It reads CD drives and\n\
disc images (CUE/BIN, cdrdao TOC, NRG). The package has the window program\n\
and vozodaz-cli, which runs the same job on the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vozodaz.example.org)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the shared libraries: the display plugins, the condensed face the forms use, and Qt's
# own translations for the standard buttons.
# The libraries the programs open when a job first needs them, which shlibdeps cannot see: the
# titles lookup's libcurl; FFmpeg's libraries for the other formats and the video (by the sonames
# of the version built against: formats/AvLibrary.h, publish/VideoLibrary.h); aubio for the music
# analysis; fontconfig and FreeType for the video's captions. libdiscid is linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, fonts-dejavu-extra, qt6-translations-l10n, libcurl4 | libcurl3-gnutls, \
libavcodec59, libavformat59, libavfilter8, libavutil57, libswresample4, libswscale6, libaubio5, \
libfontconfig1, libfreetype6")
# It asks its service over HTTPS.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
