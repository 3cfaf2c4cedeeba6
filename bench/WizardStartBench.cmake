# Time to the first painted wizard window and peak memory, against a plain Win32 window that
# the benchmark itself opens when started with --plain-window; the program is copied beside
# the benchmark.
add_executable(wizard_start_bench WizardStartBench.cpp)
target_link_libraries(wizard_start_bench PRIVATE project_options psapi)
add_dependencies(wizard_start_bench dorvane)
add_custom_command(TARGET wizard_start_bench POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:dorvane>
          $<TARGET_FILE_DIR:wizard_start_bench>/dorvane.exe)
