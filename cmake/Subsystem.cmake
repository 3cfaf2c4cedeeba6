# One static library per subsystem folder, in this order; a library may
# depend only on the subsystems before it.
set(SUBSYSTEMS foundation concurrency datanodes io net patch graphics ui window controls richtext wizard)

function(check_subsystem_order name)
  list(FIND SUBSYSTEMS ${name} self)
  foreach(dep IN LISTS ARGN)
    list(FIND SUBSYSTEMS ${dep} index)
    if(NOT index EQUAL -1 AND NOT index LESS self)
      message(FATAL_ERROR "${name} may depend only on earlier subsystems, not ${dep}")
    endif()
  endforeach()
endfunction()

# add_subsystem(name [DEPENDS earlier subsystems or libraries...])
function(add_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  check_subsystem_order(${name} ${ARG_DEPENDS})
  file(GLOB sources CONFIGURE_DEPENDS *.cpp *.h *.rc)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} project_options)
endfunction()

# Embeds the Common Controls 6 application manifest in an executable (the program and the
# test executables alike): marquee progress bars and CB_SETMINVISIBLE need version 6.
set(DORVANE_COMMON_CONTROLS_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/resources/CommonControls6.manifest)
set(DORVANE_COMMON_CONTROLS_RC_IN ${CMAKE_CURRENT_LIST_DIR}/resources/CommonControls6.rc.in)
function(add_common_controls_manifest target)
  set(rc ${CMAKE_BINARY_DIR}/resources/CommonControls6.rc)
  configure_file(${DORVANE_COMMON_CONTROLS_RC_IN} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# The test executable <name>_tests of one subsystem: every *.cpp in
# tests/<name>/, run case by case under Wine by ctest as "<name>.<Suite>.<Case>".
function(add_subsystem_tests name)
  file(GLOB sources CONFIGURE_DEPENDS *.cpp)
  if(NOT sources)
    return()
  endif()
  # UnbufferedOutput.cpp: a test that starts always writes at once (see tools/wine-launch);
  # CrashReport.cpp: a crash writes its exception code.
  set(startup ${PROJECT_SOURCE_DIR}/tests/foundation/support/startup)
  add_executable(${name}_tests ${sources}
                 ${startup}/UnbufferedOutput.cpp ${startup}/CrashReport.cpp)
  target_link_libraries(${name}_tests PRIVATE ${name} testsupport GTest::gtest_main ${ARGN})
  add_common_controls_manifest(${name}_tests)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures)
    add_custom_command(TARGET ${name}_tests POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_SOURCE_DIR}/fixtures
              $<TARGET_FILE_DIR:${name}_tests>/fixtures)
  endif()
  gtest_discover_tests(${name}_tests
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 300)
  # Runs after the discovery above: the cases that take a desktop-wide test lock get a
  # ctest resource lock (cmake/TestResourceLocks.cmake).
  set(locks ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests_locks.cmake)
  file(CONFIGURE OUTPUT ${locks} CONTENT [==[
set(test_lock_sources [=[@sources@]=])
set(test_lock_list @name@_tests_TESTS)
set(test_lock_prefix [=[@name@.]=])
include([=[@PROJECT_SOURCE_DIR@/cmake/TestResourceLocks.cmake]=])
]==] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${locks})
endfunction()
