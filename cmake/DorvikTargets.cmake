# One static library per folder; sources are picked up by glob so that adding a
# file never needs an edit here. Tests live in <folder>/tests:
#   *_test.cpp              -> <lib>_tests              (label: unit)
#   *_concurrency_test.cpp  -> <lib>_concurrency_tests  (label: concurrency),
#                              also built by the ThreadSanitizer pass.
#   <folder>/tests/support/*.cpp are linked into both, with the support
#   folders of other libraries named by TEST_SUPPORT (shared fixtures).
#   Unit tests named by SLOW (Suite.Name, or Suite.Name:COST for one that
#   must start among the first) are also labelled "slow".

function(dv_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_SUPPORT;SLOW" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY DV_LIBS ${name})
  dv_check_layering(${name} "${ARG_DEPS}")
  if(DV_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    set(DV_SLOW_TESTS ${ARG_SLOW})
    dv_add_tests(${name} ${ARG_TEST_SUPPORT})
  endif()
endfunction()

# The layering check: a library may include its own folder and those of its
# DEPS, transitively. The check runs at build time before the library
# compiles, so an upward include fails the build (cmake/check_includes.cmake).
# The allowed folders are written per library by dv_write_library_folders,
# once every library is known (a library may be defined before its DEPS).
function(dv_check_layering name deps)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY DV_DIR_${name} ${rel})
  set_property(GLOBAL PROPERTY DV_DEPS_${name} ${deps})
  set_property(GLOBAL APPEND PROPERTY DV_LIB_DIRS ${rel})
  file(GLOB own CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_includes.stamp)
  set(layering ${CMAKE_BINARY_DIR}/layering)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_CURRENT_SOURCE_DIR} -DREL=${rel}
            -DALLOWED_FILE=${layering}/${name}.txt -DLIBDIRS_FILE=${layering}/folders.txt -DNAME=${name}
            -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${own} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake ${layering}/${name}.txt ${layering}/folders.txt
    COMMENT "Checking the includes of ${name}"
    VERBATIM)
  add_custom_target(${name}_includes DEPENDS ${stamp})
  add_dependencies(${name} ${name}_includes)
endfunction()

# The folders `lib` may include, into `out` (its own and its DEPS', transitively).
function(dv_allowed_folders lib out)
  get_property(dir GLOBAL PROPERTY DV_DIR_${lib})
  set(result ${dir})
  get_property(deps GLOBAL PROPERTY DV_DEPS_${lib})
  foreach(dep ${deps})
    get_property(known GLOBAL PROPERTY DV_DIR_${dep} SET)
    if(known)
      dv_allowed_folders(${dep} sub)
      list(APPEND result ${sub})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Writes what the layering check reads (call once, after every library is
# defined): every library folder, and per library the folders it may include.
function(dv_write_library_folders)
  get_property(dirs GLOBAL PROPERTY DV_LIB_DIRS)
  string(REPLACE ";" "\n" text "${dirs}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/layering/folders.txt CONTENT "${text}\n")
  get_property(libs GLOBAL PROPERTY DV_LIBS)
  foreach(lib ${libs})
    dv_allowed_folders(${lib} allowed)
    string(REPLACE ";" "\n" text "${allowed}")
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/layering/${lib}.txt CONTENT "${text}\n")
  endforeach()
endfunction()

# A test program's own sources are built without DV_OPTIMIZE's -O flag: they
# are most of the compile time (GoogleTest's templates take two to three times
# as long at -O1) and little of the run time, which goes to the libraries
# under test (built with it).
function(dv_unoptimised target)
  if(NOT DV_OPTIMIZE STREQUAL "")
    get_target_property(opts ${target} COMPILE_OPTIONS)
    list(REMOVE_ITEM opts -O${DV_OPTIMIZE} -Wno-maybe-uninitialized)
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${opts}")
  endif()
endfunction()

function(dv_add_tests lib)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  set(extra_support "")
  foreach(extra ${ARGN})
    file(GLOB more CONFIGURE_DEPENDS ${extra}/*.cpp)
    list(APPEND extra_support ${more})
  endforeach()
  file(GLOB all_tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB conc_tests CONFIGURE_DEPENDS ${dir}/*_concurrency_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  list(APPEND support ${extra_support})
  set(unit_tests ${all_tests})
  if(conc_tests)
    list(REMOVE_ITEM unit_tests ${conc_tests})
  endif()
  if(unit_tests AND NOT DV_CONCURRENCY_ONLY)
    add_executable(${lib}_tests ${unit_tests} ${support})
    dv_unoptimised(${lib}_tests)
    target_link_libraries(${lib}_tests PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${lib}_tests PRIVATE DV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" DV_PYTHON="${DV_PYTHON}")
    gtest_discover_tests(${lib}_tests PROPERTIES LABELS unit RESOURCE_GROUPS "cpu:${DV_TEST_CPU_CORE}"
                         DISCOVERY_TIMEOUT 60)
    # After the discovered tests: the long ones (SLOW) also get the label
    # "slow", so that `ctest -L unit -LE slow` is a quick inner loop.
    if(DV_SLOW_TESTS)
      set(slow_file ${CMAKE_CURRENT_BINARY_DIR}/${lib}_slow.cmake)
      set(text "")
      foreach(t ${DV_SLOW_TESTS})
        set(cost 200)
        if(t MATCHES "^(.*):([0-9]+)$")
          set(t ${CMAKE_MATCH_1})
          set(cost ${CMAKE_MATCH_2})
        endif()
        string(APPEND text "set_tests_properties(${t} PROPERTIES LABELS \"unit;slow\" COST ${cost})\n")
      endforeach()
      file(CONFIGURE OUTPUT ${slow_file} CONTENT "${text}")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${slow_file})
    endif()
  endif()
  if(conc_tests)
    add_executable(${lib}_concurrency_tests ${conc_tests} ${support})
    dv_unoptimised(${lib}_concurrency_tests)
    target_link_libraries(${lib}_concurrency_tests PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${lib}_concurrency_tests PRIVATE DV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" DV_PYTHON="${DV_PYTHON}")
    gtest_discover_tests(${lib}_concurrency_tests PROPERTIES LABELS concurrency RESOURCE_GROUPS "cpu:${DV_TEST_CPU_CORE}"
                         DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# How the test command shares the machine (scripts/test.sh runs ctest with a
# resources file of six "cpu" slots a core and a -j of one test a slot). A test
# asks for the share of a core it keeps busy: a unit or concurrency test one
# core (6 slots); an end-to-end suite, which mostly waits for its peers and
# the service's timers, one slot unless it says otherwise (four of the
# browser suites side by side kept two cores 10-40% busy). So the waiting
# suites overlap each other and the unit tests fill the cores between them.
# Without a resources file (a plain `ctest -j N` by hand) the groups are
# ignored.
set(DV_TEST_CPU_CORE 6)
set(DV_TEST_CPU_E2E 1)

# Call after the directory's last add_test. Every test of the directory
# without a RESOURCE_GROUPS gets its share. An end-to-end suite also gets
# twice its TIMEOUT (at least 1200 s, at most 2400 s): the TIMEOUTs were
# written for eight cores, and on two a suite shares its core with five
# others (a loaded machine took a 370 s suite past 600 s). Those without a
# COST get 50 s, so that the suites start before the short unit tests, which
# fill the cores around them. Tests labelled "bench"
# are measurements, run by hand (`ctest -L bench`): the test command leaves
# them out.
function(dv_schedule_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t ${tests})
    get_test_property(${t} LABELS labels)
    get_test_property(${t} RESOURCE_GROUPS groups)
    if("e2e" IN_LIST labels)
      if(NOT groups)
        set_tests_properties(${t} PROPERTIES RESOURCE_GROUPS "cpu:${DV_TEST_CPU_E2E}")
      endif()
      get_test_property(${t} TIMEOUT timeout)
      if(NOT timeout)
        set(timeout 300)
      endif()
      math(EXPR timeout "${timeout} * 2")
      if(timeout LESS 1200)
        set(timeout 1200)
      elseif(timeout GREATER 2400)
        set(timeout 2400)
      endif()
      set_tests_properties(${t} PROPERTIES TIMEOUT ${timeout})
      get_test_property(${t} COST cost)
      if(NOT cost)
        set_tests_properties(${t} PROPERTIES COST 50)
      endif()
    elseif(NOT groups)
      set_tests_properties(${t} PROPERTIES RESOURCE_GROUPS "cpu:${DV_TEST_CPU_CORE}")
    endif()
  endforeach()
endfunction()
