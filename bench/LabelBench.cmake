# Time per height-for-width question of a word-wrapped label, measured afresh and from the
# label's measurement cache, with the real font.
add_executable(label_bench LabelBench.cpp)
target_link_libraries(label_bench PRIVATE controls)
