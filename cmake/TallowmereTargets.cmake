# Headers that nearly every file includes, compiled once per target.
set(TM_PCH_HEADERS <nlohmann/json.hpp> <string> <vector> <memory> <functional> <map> <unordered_map> <optional>)
option(TM_USE_PCH "Precompile the common headers" ON)

# tm_subsystem(NAME DIR [EXTRA_DIRS ...] [DEPS ...]): one library per subsystem folder. The sources are
# the .cpp files directly in DIR (and in EXTRA_DIRS); a folder without sources yet gives an interface
# library so dependants still link.
function(tm_subsystem name dir)
    cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_DIRS" ${ARGN})
    set(globs "${dir}/*.cpp")
    foreach(extra IN LISTS ARG_EXTRA_DIRS)
        list(APPEND globs "${extra}/*.cpp")
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${globs})
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE tm_options)
        if(TM_USE_PCH)
            target_precompile_headers(${name} PRIVATE ${TM_PCH_HEADERS})
        endif()
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/src")
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# tm_test_suite(NAME DIR [DEPS ...]): one GoogleTest executable for the .cpp files of tests/DIR.
function(tm_test_suite name dir)
    cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE tm_test_support ${ARG_DEPS} tm_options GTest::gtest_main GTest::gmock)
    if(TM_USE_PCH)
        target_precompile_headers(${name} PRIVATE ${TM_PCH_HEADERS} <gtest/gtest.h>)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS "${dir};${ARG_LABELS}"
                         TIMEOUT 600)
endfunction()

# tm_bench(NAME SOURCES... DEPS ...): a Google Benchmark program named tm-bench-NAME.
function(tm_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(tm-bench-${name} ${ARG_SOURCES})
    target_link_libraries(tm-bench-${name} PRIVATE ${ARG_DEPS} tm_options benchmark::benchmark)
endfunction()
