# ComputeStreamMD5 over a 256 MiB memory stream against OpenSSL's EVP MD5, as a ratio.
add_executable(stream_md5_bench StreamMD5Bench.cpp)
target_link_libraries(stream_md5_bench PRIVATE io OpenSSL::Crypto)
