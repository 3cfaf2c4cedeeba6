# Run by ctest after a test executable's cases are discovered (see add_subsystem_tests):
# every case that takes one of the desktop-wide test locks of
# tests/window/support/NamedTestLock.h gets the ctest resource lock of the same name, so
# ctest starts such cases one at a time. A case then never spends its own time limit
# waiting for another case's lock, nor is that wait recorded as its own cost.
#
# In: test_lock_sources (the executable's sources), test_lock_list (the name of the
# variable that lists the discovered cases) and test_lock_prefix (their "<subsystem>.").
# A lock counts for the TEST, TEST_F or TEST_P whose body it stands in: the one whose
# header comes last before it in its file.

set(_locked_cases "")
foreach(_source IN LISTS test_lock_sources)
  file(READ "${_source}" _text)
  string(REGEX MATCHALL
         "TEST(_F|_P)?\\([A-Za-z0-9_]+, *[A-Za-z0-9_]+\\)|(Desktop|Clipboard)TestLock"
         _tokens "${_text}")
  set(_case "")
  foreach(_token IN LISTS _tokens)
    if(_token MATCHES "^TEST(_F|_P)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)$")
      set(_case "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
    elseif(_case AND _token MATCHES "^(Desktop|Clipboard)TestLock$")
      string(TOLOWER "${CMAKE_MATCH_1}" _lock)
      list(APPEND _locked_cases "${_case}=${_lock}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _locked_cases)

# Discovered names are "<prefix>Suite.Case", with "Instance/" before and "/N" after the
# names of parameterised cases.
foreach(_test IN LISTS ${test_lock_list})
  string(REPLACE "${test_lock_prefix}" "" _name "${_test}")
  string(REGEX REPLACE "^[^.]*/" "" _name "${_name}")
  string(REGEX REPLACE "/[^.]*$" "" _name "${_name}")
  set(_locks "")
  foreach(_entry IN LISTS _locked_cases)
    if(_entry MATCHES "^([^=]*)=(.*)$" AND CMAKE_MATCH_1 STREQUAL _name)
      list(APPEND _locks "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  if(_locks)
    set_tests_properties("${_test}" PROPERTIES RESOURCE_LOCK "${_locks}")
  endif()
endforeach()
