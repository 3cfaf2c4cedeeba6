# An installation of 6,000 files of 1 KiB against Wine's xcopy /s of the same tree, as
# ratios measured side by side.
add_executable(patch_small_files_bench PatchSmallFilesBench.cpp ${PROJECT_SOURCE_DIR}/tests/net/NetTestServer.cpp)
target_include_directories(patch_small_files_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/net)
target_link_libraries(patch_small_files_bench PRIVATE patch testsupport psapi)
