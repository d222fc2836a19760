# Refuses an include that runs back up the layers. Run by the build (see
# cmake/rooms.cmake) over every source of the rooms below; prints each include
# that a room may not make and fails.
#
# A room may include itself and the rooms listed for it. The platform's kits
# (app, interface, kernel, server, storage, support, tracker, translation) are
# included by kit name, and count as the room "platform".
#
# The one call upward the design has, the meter window asking the plug-in
# object to close, is the single include allowed from meter/ into plugin/.
cmake_minimum_required(VERSION 3.25)

set(kits app interface kernel server storage support tracker translation)
set(allowed_platform "")
set(allowed_engine "")
set(allowed_drawing platform)
set(allowed_prefs platform)
set(allowed_meter engine drawing prefs platform)
set(allowed_plugin meter engine drawing prefs platform)
set(allowed_host plugin platform)
set(exceptions "meter:plugin/VUPlugin.h")

set(rooms platform engine drawing prefs meter plugin host)
set(faults "")
foreach(room IN LISTS rooms)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${room}/*.h
       ${SOURCE_DIR}/${room}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
      string(REGEX MATCH "^[^/]+" first "${header}")
      if(NOT header MATCHES "/")
        continue() # a header beside the source
      endif()
      if(first IN_LIST kits OR first STREQUAL "platform")
        set(target platform)
      else()
        set(target ${first})
      endif()
      if(target STREQUAL room OR target IN_LIST allowed_${room}
         OR "${room}:${header}" IN_LIST exceptions)
        continue()
      endif()
      if(NOT target IN_LIST rooms AND NOT target MATCHES "^(tools|tests|bench|fuzz)$")
        continue() # not one of ours (a generated header, a library's own)
      endif()
      list(APPEND faults "${source}: includes ${header} (${room}/ may use: ${room} ${allowed_${room}})")
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "An include runs back up the layers:\n  ${text}")
endif()
file(WRITE ${STAMP} "")
