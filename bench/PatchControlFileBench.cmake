# Control files of 10,000 and 100,000 operations, one repeated or many distinct, applied or
# refused: the time per operation for each command.
add_executable(patch_control_file_bench PatchControlFileBench.cpp ${PROJECT_SOURCE_DIR}/tests/net/NetTestServer.cpp)
target_include_directories(patch_control_file_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/net)
target_link_libraries(patch_control_file_bench PRIVATE patch testsupport psapi)
