# Build-time check that a library's own sources include only what its DEPS
# allow: a "server/..."/"platform/..."/"shared/..." include whose folder is
# another dv_ library's folder must name that library or one it depends on
# (directly or not). An upward include is then a build error, not a surprise
# at link time. Run by the <lib>_includes target that every dv_ library
# depends on.
#
#   cmake -DDIR=<source folder> -DREL=<folder relative to the project>
#         -DALLOWED_FILE=<file: the folders it may include, one a line>
#         -DLIBDIRS_FILE=<file: every library folder, one a line>
#         -DNAME=<library> -DSTAMP=<file> -P check_includes.cmake
file(STRINGS "${LIBDIRS_FILE}" libdirs)
file(STRINGS "${ALLOWED_FILE}" ALLOWED)
file(GLOB files "${DIR}/*.cpp" "${DIR}/*.h")
set(errors "")
foreach(f ${files})
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" inc "${line}")
    get_filename_component(incdir "${inc}" DIRECTORY)
    list(FIND libdirs "${incdir}" owner)
    if(owner EQUAL -1)
      continue()  # not a library folder (a test support folder, a generated file)
    endif()
    list(FIND ALLOWED "${incdir}" ok)
    if(ok EQUAL -1)
      get_filename_component(fname "${f}" NAME)
      string(APPEND errors "\n  ${REL}/${fname}: #include \"${inc}\" - ${NAME} does not depend on ${incdir}")
    endif()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Include against the library layering:${errors}\n"
                      "A library may include only its own folder and the folders of its DEPS.")
endif()
file(TOUCH "${STAMP}")
