# Time per constraint layout pass (measuring and applying) over containers of 40 and 400 stub
# children, the per-child cost ratio, and a grid layout of the same children.
add_executable(layout_bench LayoutBench.cpp)
target_link_libraries(layout_bench PRIVATE ui)
