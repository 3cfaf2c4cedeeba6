# TextConfig reading (and writing) of a control file with 50,000 operations, in MB/s.
add_executable(text_config_bench TextConfigBench.cpp)
target_link_libraries(text_config_bench PRIVATE io)
