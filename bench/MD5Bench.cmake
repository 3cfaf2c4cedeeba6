# ComputeMD5 against OpenSSL's MD5 over one 256 MiB buffer, as a ratio.
add_executable(md5_bench MD5Bench.cpp)
target_link_libraries(md5_bench PRIVATE foundation OpenSSL::Crypto)
