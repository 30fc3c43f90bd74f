# The fuzz configuration (-DQLBY_FUZZ=ON, clang only): every module is built with libFuzzer's
# coverage instrumentation and with AddressSanitizer + UndefinedBehaviorSanitizer; the targets of
# tests/fuzz link libFuzzer itself. Only the modules and the fuzz targets are built; the normal
# gcc configurations do not change. scripts/fuzz.sh configures, builds and runs it.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QLBY_FUZZ=ON needs clang: -DCMAKE_CXX_COMPILER=clang++")
endif()
if(QLBY_SANITIZE)
  message(FATAL_ERROR "QLBY_FUZZ=ON brings its own sanitizers; leave QLBY_SANITIZE empty")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
