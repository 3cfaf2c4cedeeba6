# Imported targets for the third-party libraries, so that their headers are
# system headers and never trip the project's warnings.

add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES
  IMPORTED_LOCATION /usr/x86_64-w64-mingw32/lib/libz.a
  INTERFACE_INCLUDE_DIRECTORIES /usr/x86_64-w64-mingw32/include)

add_library(OpenSSL::Crypto STATIC IMPORTED)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION ${OPENSSL_ROOT}/lib/libcrypto.a
  INTERFACE_INCLUDE_DIRECTORIES ${OPENSSL_ROOT}/include
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;user32;advapi32")
add_library(OpenSSL::SSL STATIC IMPORTED)
set_target_properties(OpenSSL::SSL PROPERTIES
  IMPORTED_LOCATION ${OPENSSL_ROOT}/lib/libssl.a
  INTERFACE_INCLUDE_DIRECTORIES ${OPENSSL_ROOT}/include
  INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)

list(APPEND CMAKE_PREFIX_PATH ${ABSEIL_ROOT} ${GOOGLETEST_ROOT})
list(APPEND CMAKE_FIND_ROOT_PATH ${ABSEIL_ROOT} ${GOOGLETEST_ROOT} ${OPENSSL_ROOT})
find_package(absl CONFIG REQUIRED)
if(BUILD_TESTS OR BUILD_BENCH)
  find_package(GTest CONFIG REQUIRED)
  include(GoogleTest)
endif()
