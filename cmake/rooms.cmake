# The build runs cmake/RoomCheck.cmake whenever a source of the rooms changes,
# so an include that runs back up the layers stops the build.
file(GLOB_RECURSE vu_room_sources CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/platform/*.cpp
     ${PROJECT_SOURCE_DIR}/engine/*.h ${PROJECT_SOURCE_DIR}/engine/*.cpp
     ${PROJECT_SOURCE_DIR}/drawing/*.h ${PROJECT_SOURCE_DIR}/drawing/*.cpp
     ${PROJECT_SOURCE_DIR}/prefs/*.h ${PROJECT_SOURCE_DIR}/prefs/*.cpp
     ${PROJECT_SOURCE_DIR}/meter/*.h ${PROJECT_SOURCE_DIR}/meter/*.cpp
     ${PROJECT_SOURCE_DIR}/plugin/*.h ${PROJECT_SOURCE_DIR}/plugin/*.cpp
     ${PROJECT_SOURCE_DIR}/host/*.h ${PROJECT_SOURCE_DIR}/host/*.cpp)
set(vu_room_stamp ${CMAKE_BINARY_DIR}/room-check.stamp)
add_custom_command(
  OUTPUT ${vu_room_stamp}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAMP=${vu_room_stamp}
          -P ${PROJECT_SOURCE_DIR}/cmake/RoomCheck.cmake
  DEPENDS ${vu_room_sources} ${PROJECT_SOURCE_DIR}/cmake/RoomCheck.cmake
  COMMENT "Checking that every include runs down the layers" VERBATIM)
add_custom_target(room_check ALL DEPENDS ${vu_room_stamp})
