# Where `cmake --install` and the Debian package put things:
#   bin/                      vuplay, vutool
#   lib/vu-meter/             the add-on and libplatform.so (private to us)
#   share/man/man1/           vuplay.1.gz, vutool.1.gz
#   share/applications/       the desktop entry
#   share/icons/hicolor/...   its icon
# Every path inside the tree is relative (RPATH $ORIGIN/..., the add-on found
# from vuplay's own directory), so an installed tree runs wherever it is put.
# VU_INSTALL_ADDON_DIR and VU_ADDON_DIR_FROM_BIN are set in the top-level
# CMakeLists.txt, before the targets that use them.

set_target_properties(vuplay vutool PROPERTIES INSTALL_RPATH "$ORIGIN/${VU_ADDON_DIR_FROM_BIN}")
# libplatform.so is already loaded by the host; $ORIGIN also lets another
# player that dlopens the add-on find it.
set_target_properties(vis_vu_meter PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS vuplay vutool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS platform LIBRARY DESTINATION ${VU_INSTALL_ADDON_DIR})
install(TARGETS vis_vu_meter LIBRARY DESTINATION ${VU_INSTALL_ADDON_DIR})

# Manual pages are installed compressed, as Debian's policy asks.
find_program(VU_GZIP gzip REQUIRED)
set(VU_MAN_PAGES vuplay.1 vutool.1)
set(compressed)
foreach(page IN LISTS VU_MAN_PAGES)
  set(out ${CMAKE_BINARY_DIR}/man/${page})
  add_custom_command(OUTPUT ${out}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/man/${page} ${out}
    COMMAND ${VU_GZIP} -9 -n -f ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page} VERBATIM)
  list(APPEND compressed ${out}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${compressed})
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/vu-meter.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Made from the meter's own frame by scripts/make-icons.
foreach(size 48x48 128x128)
  install(FILES data/icons/${size}/vu-meter.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()
