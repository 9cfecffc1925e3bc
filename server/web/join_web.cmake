# Joins a browser program's source files into one served file: the player
# client's and the admin console's (see their CMakeLists.txt). Scripts come
# from server/web/common/js first, then the program's own js folder.
# -DOUT=<file> -DFILES=<list> -DKIND=js|css [-DFUNC=<name of the wrapping function>]
if(KIND STREQUAL "js" AND NOT DEFINED FUNC)
  message(FATAL_ERROR "join_web.cmake: FUNC names the wrapping function")
endif()
set(text "")
if(KIND STREQUAL "js")
  set(text "function ${FUNC}() {\n\"use strict\";\n")
endif()
foreach(f ${FILES})
  file(READ "${f}" part)
  string(APPEND text "${part}\n")
endforeach()
if(KIND STREQUAL "js")
  string(APPEND text "}\n")
endif()
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
