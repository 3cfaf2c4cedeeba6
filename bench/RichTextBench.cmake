# Typing into and laying out styled rich-text documents of 16 KiB to 4 MiB with real fonts.
add_executable(rich_text_bench RichTextBench.cpp)
target_link_libraries(rich_text_bench PRIVATE richtext psapi)
