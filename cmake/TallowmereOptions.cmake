# Warnings and sanitizers shared by every target of the project.
add_library(tm_options INTERFACE)
target_compile_options(tm_options INTERFACE -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_definitions(tm_options INTERFACE TM_DEBUG_LOG=1)
endif()
if(TM_SANITIZE)
    # -O1 keeps the sanitizer build quick to compile and still fast enough to run every test.
    target_compile_options(tm_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined -O1 -g1)
    target_link_options(tm_options INTERFACE -fsanitize=address,undefined)
    target_compile_definitions(tm_options INTERFACE TM_SANITIZE=1)
endif()
if(TM_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "the fuzz build needs clang (TM_BUILD=fuzz ./tm fuzz configures it)")
    endif()
    # Coverage for libFuzzer in every library; the fuzz targets link libFuzzer itself (fuzz/CMakeLists.txt).
    # clang 14 cannot emit the function-type check in coroutines that also carry coverage counters. The
    # warnings stay those of the gcc builds: clang's -Wall also warns of overloads that hide virtuals
    # (which the popup classes do on purpose) and of private fields and constants kept for later.
    target_compile_options(tm_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                -fno-sanitize=function -fno-sanitize-recover=undefined
                                                -fno-omit-frame-pointer -gline-tables-only
                                                -Wno-overloaded-virtual -Wno-unused-private-field
                                                -Wno-unused-const-variable)
    target_link_options(tm_options INTERFACE -fsanitize=address,undefined)
    target_compile_definitions(tm_options INTERFACE TM_SANITIZE=1 TM_FUZZ=1)
endif()
