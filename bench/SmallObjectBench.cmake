# Small-object allocator against HeapAlloc/HeapFree on 1, 2 and 4 threads.
add_executable(small_object_bench SmallObjectBench.cpp)
target_link_libraries(small_object_bench PRIVATE foundation)
