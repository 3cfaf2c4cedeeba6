# ComputeMD5 and ComputeStreamMD5 against OpenSSL's MD5 over one 256 MiB buffer, as ratios.
add_executable(md5_bench MD5Bench.cpp)
target_link_libraries(md5_bench PRIVATE io OpenSSL::Crypto)
