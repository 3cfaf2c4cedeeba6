# Inflating a 256 MiB zlib stream through CXStreamProcessorWrapper against zlib's own
# uncompress of the same data, as a ratio.
add_executable(inflate_bench InflateBench.cpp)
target_link_libraries(inflate_bench PRIVATE io)
