# Whole patch runs whose one destination lies 250 to 2,000 folders deep: the time to make
# the folder chain, and to take it down again when the run is stopped after it.
add_executable(deep_path_bench DeepPathBench.cpp)
target_link_libraries(deep_path_bench PRIVATE patch testsupport)
