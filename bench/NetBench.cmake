# A 512 MiB download over loopback HTTPS into a file, against curl fetching the same URL,
# as a ratio of throughputs; also the client's peak memory. Uses the network tests'
# scripted server, which is copied beside the executable.
add_executable(net_bench NetBench.cpp ${PROJECT_SOURCE_DIR}/tests/net/NetTestServer.cpp)
target_include_directories(net_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/net)
target_link_libraries(net_bench PRIVATE net testsupport psapi)
add_custom_command(TARGET net_bench POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/tests/net/fixtures
          $<TARGET_FILE_DIR:net_bench>/fixtures)
