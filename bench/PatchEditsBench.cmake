# Patches of many small edits (in place, and a second run with every result in place) against
# Wine's xcopy /s of the same files, as ratios measured side by side.
add_executable(patch_edits_bench PatchEditsBench.cpp ${PROJECT_SOURCE_DIR}/tests/net/NetTestServer.cpp)
target_include_directories(patch_edits_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/net)
target_link_libraries(patch_edits_bench PRIVATE patch testsupport psapi)
