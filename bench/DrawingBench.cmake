# Text measuring with and without a warm cache, and one page drawn through the drawing
# context against the same calls made straight to GDI.
add_executable(drawing_bench DrawingBench.cpp)
target_link_libraries(drawing_bench PRIVATE graphics)
