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
