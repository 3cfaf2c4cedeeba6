# Heap allocations and time per call of the text paths, at short and long text lengths.
add_executable(text_bench TextBench.cpp)
target_link_libraries(text_bench PRIVATE foundation)
