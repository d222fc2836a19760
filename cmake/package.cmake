# The Debian package, made by CPack from an installed tree:
#   cmake --preset release && cmake --build --preset release
#   cpack --config build/release/CPackConfig.cmake -B build/release/package
# Its Depends are worked out by dpkg-shlibdeps from the shared libraries the
# programs and the add-on link; what no library names is added by hand.

set(VU_PACKAGE_MAINTAINER "VU Meter developers <vu-meter@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vu-meter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VU Meter developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo VU meter for the desktop, with a small player")
set(CPACK_PACKAGE_DESCRIPTION
    "A stereo VU meter: a borderless 300x100 window with two anti-aliased needles over
a dial, following what the desktop plays (any PulseAudio or PipeWire source) or
audio files played through it by vuplay. Its looks and ballistics are set in a
preferences window: rise and fall of the needles, how many blocks are averaged,
gain, your own dial and cover images and the needle colour.
.
vutool runs the meter's own level detector over audio files, composes frames
with the meter's own renderer for skin authors, and shows what a settings file
holds.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VU_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The text of the windows is set in DejaVu Sans, found through fontconfig.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# Without a sound server vuplay plays silently and --listen has nothing to meter.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")

include(CPack)
