# The Debian package, made by CPack from an installed tree:
#   cmake --preset release -DVU_PACKAGE_MAINTAINER="Name <address>"
#   cmake --build --preset release
#   cpack --config build/release/CPackConfig.cmake -B build/release/package
# Its Depends are worked out by dpkg-shlibdeps from the shared libraries the
# programs and the modules link; what no library names is added by hand. The
# copyright file and the changelog come from debian/ (cmake/install.cmake);
# tests/install checks the package with lintian.

# Whoever builds the package for a distribution puts their own name here; the
# default names the project at an address that takes no mail.
set(vu_maintainer_default "VU Meter developers <maintainer@vu-meter.invalid>")
set(VU_PACKAGE_MAINTAINER ${vu_maintainer_default}
    CACHE STRING "The Maintainer field of the Debian package: \"Name <address>\"")
# Build trees configured before keep the placeholder that was the default
# then, an address on localhost that Debian's checks refuse: it gives way to
# the default.
if(VU_PACKAGE_MAINTAINER STREQUAL "VU Meter developers <vu-meter@localhost>")
  set_property(CACHE VU_PACKAGE_MAINTAINER PROPERTY VALUE ${vu_maintainer_default})
endif()
if(NOT VU_PACKAGE_MAINTAINER MATCHES "^[^<>]*[^ <>][^<>]* <[^<> @]+@[^<> @]+\\.[^<> @]+>$")
  message(FATAL_ERROR "VU_PACKAGE_MAINTAINER is '${VU_PACKAGE_MAINTAINER}': "
                      "it must be a name and a mail address, \"Name <user@host.domain>\"")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vu-meter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The VU Meter developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo needle VU meter for the desktop")
# Lines of at most 80 characters; a line of one dot is an empty line.
set(CPACK_PACKAGE_DESCRIPTION
    "A stereo VU meter in a borderless 300x100 window: two anti-aliased needles
over a dial, following what the desktop plays (any PulseAudio or PipeWire
source), JACK ports, or audio files played through it by vuplay. Its looks and
ballistics are set in a preferences window: rise and fall of the needles, how
many blocks are averaged, gain, your own dial and cover images and the needle
colour.
.
vutool runs the meter's own level detector over audio files, composes frames
and videos of the meter with its own renderer, and shows what a settings file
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
