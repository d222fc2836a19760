# Where `cmake --install` and the Debian package put things:
#   bin/                      vuplay, vutool
#   lib/vu-meter/             the add-on, libplatform.so and vutool's video
#                             module (private to us)
#   share/man/man1/           vuplay.1.gz, vutool.1.gz
#   share/applications/       the desktop entry
#   share/icons/hicolor/...   its icon, 16 to 256 pixels and scalable
#   share/doc/vu-meter/       copyright, changelog.gz
# Every path inside the tree is relative (RPATH $ORIGIN/..., the add-on found
# from vuplay's own directory, the video module from vutool's), so an
# installed tree runs wherever it is put. VU_INSTALL_ADDON_DIR and
# VU_ADDON_DIR_FROM_BIN are set in the top-level CMakeLists.txt, before the
# targets that use them.

set_target_properties(vuplay vutool PROPERTIES INSTALL_RPATH "$ORIGIN/${VU_ADDON_DIR_FROM_BIN}")
# libplatform.so is already loaded by the host; $ORIGIN also lets another
# player that dlopens the add-on find it.
set_target_properties(vis_vu_meter PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS vuplay vutool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS platform LIBRARY DESTINATION ${VU_INSTALL_ADDON_DIR})
install(TARGETS vis_vu_meter LIBRARY DESTINATION ${VU_INSTALL_ADDON_DIR})
# Loaded by `vutool render` when it writes a video (tools/vutool/VideoSink.h);
# it links FFmpeg's libraries alone.
install(TARGETS vutool_video LIBRARY DESTINATION ${VU_INSTALL_ADDON_DIR})

# Manual pages and the changelog are installed compressed, as Debian's policy
# asks: gzip -9 without a name or time stamp, so the bytes depend on the text
# alone.
find_program(VU_GZIP gzip REQUIRED)
set(VU_COMPRESSED)
function(vu_compress source name)
  set(out ${CMAKE_BINARY_DIR}/compressed/${name})
  add_custom_command(OUTPUT ${out}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${out}
    COMMAND ${VU_GZIP} -9 -n -f ${out}
    DEPENDS ${source} VERBATIM)
  set(VU_COMPRESSED ${VU_COMPRESSED} ${out}.gz PARENT_SCOPE)
endfunction()

foreach(page vuplay.1 vutool.1)
  vu_compress(${PROJECT_SOURCE_DIR}/docs/man/${page} ${page})
  install(FILES ${CMAKE_BINARY_DIR}/compressed/${page}.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The package's changelog is debian/changelog, whose newest entry must be
# this version. A native package keeps it as changelog.gz.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog vu_changelog_top LIMIT_COUNT 1)
if(NOT vu_changelog_top MATCHES "^vu-meter \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog starts with '${vu_changelog_top}': "
                      "its newest entry must be for version ${PROJECT_VERSION}")
endif()
set(VU_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vu-meter)
vu_compress(${PROJECT_SOURCE_DIR}/debian/changelog changelog)
install(FILES ${CMAKE_BINARY_DIR}/compressed/changelog.gz DESTINATION ${VU_DOC_DIR})
install(FILES debian/copyright DESTINATION ${VU_DOC_DIR})
add_custom_target(compressed_docs ALL DEPENDS ${VU_COMPRESSED})

install(FILES data/vu-meter.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Made by scripts/make-icons: from the meter's own frame, and drawn from the
# dial's geometry.
foreach(size 16 32 48 64 128 256)
  install(FILES data/icons/${size}x${size}/vu-meter.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES data/icons/scalable/vu-meter.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
