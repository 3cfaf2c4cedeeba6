# A whole patch run that edits a 1 GiB file and creates 512 MiB of new files, against
# xdelta3 -d applying the same changes and a plain copy + md5sum of the result; also the
# patcher's peak memory. Runs xdelta3, cp and md5sum on the Linux side.
add_executable(patch_apply_bench PatchApplyBench.cpp ${PROJECT_SOURCE_DIR}/tests/net/NetTestServer.cpp)
target_include_directories(patch_apply_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/net)
target_link_libraries(patch_apply_bench PRIVATE patch testsupport psapi)
