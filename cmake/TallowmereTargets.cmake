# Headers that nearly every file includes, compiled once per target.
set(TM_PCH_HEADERS <nlohmann/json.hpp> <string> <vector> <memory> <functional> <map> <unordered_map> <optional>)
option(TM_USE_PCH "Precompile the common headers" ON)

# Each library publishes an include folder of its own in the build tree, holding links to its headers
# only: a file sees the headers of its own library and of the libraries it links, and an include of any
# other folder fails to compile.
set(TM_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/include")

# tm_publish_headers(TARGET BASE PATH... [EXCLUDE FILE...]): links the headers directly in each PATH (a
# folder, or one header) into ${TM_INCLUDE_ROOT}/TARGET, under their path relative to BASE, and makes
# that folder the target's include directory (PUBLIC, or INTERFACE for an interface library). Links of
# headers that are gone are removed; the globs are checked again at every build, so a new header is seen.
function(tm_publish_headers target base)
    cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
    set(root "${TM_INCLUDE_ROOT}/${target}")
    set(globs)
    foreach(path IN LISTS ARG_UNPARSED_ARGUMENTS)
        if(IS_DIRECTORY "${path}")
            list(APPEND globs "${path}/*.h" "${path}/*.inc")
        else()
            list(APPEND globs "${path}")
        endif()
    endforeach()
    file(GLOB headers CONFIGURE_DEPENDS ${globs})
    if(ARG_EXCLUDE)
        list(REMOVE_ITEM headers ${ARG_EXCLUDE})
    endif()
    set(wanted)
    foreach(header IN LISTS headers)
        file(RELATIVE_PATH rel "${base}" "${header}")
        set(link "${root}/${rel}")
        list(APPEND wanted "${link}")
        set(current "")
        if(IS_SYMLINK "${link}")
            file(READ_SYMLINK "${link}" current)
        endif()
        if(NOT current STREQUAL header)
            get_filename_component(parent "${link}" DIRECTORY)
            file(MAKE_DIRECTORY "${parent}")
            file(REMOVE "${link}")
            file(CREATE_LINK "${header}" "${link}" SYMBOLIC)
        endif()
    endforeach()
    file(GLOB_RECURSE present LIST_DIRECTORIES false "${root}/*")
    foreach(file IN LISTS present)
        if(NOT file IN_LIST wanted)
            file(REMOVE "${file}")
        endif()
    endforeach()
    file(MAKE_DIRECTORY "${root}")
    # What the include check of tests/layers attributes to this target.
    set_property(TARGET ${target} APPEND PROPERTY TM_PUBLISHED_HEADERS ${headers})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE "${root}")
    else()
        target_include_directories(${target} PUBLIC "${root}")
    endif()
endfunction()

# tm_subsystem(NAME DIR [EXTRA_DIRS ...] [DEPS ...]): one library per subsystem folder of src/. The
# sources are the .cpp files directly in DIR (and in EXTRA_DIRS), the headers those folders' .h files;
# DEPS are the libraries (the layers under it) whose headers it may include. The folders must exist: a
# library is added, in one line of src/CMakeLists.txt, once its folder is.
function(tm_subsystem name dir)
    cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_DIRS" ${ARGN})
    set(dirs ${dir} ${ARG_EXTRA_DIRS})
    set(globs)
    foreach(d IN LISTS dirs)
        if(NOT IS_DIRECTORY "${d}")
            message(FATAL_ERROR "${name}: the folder ${d} does not exist")
        endif()
        list(APPEND globs "${d}/*.cpp")
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${globs})
    if(sources)
        add_library(${name} STATIC ${sources})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE tm_options)
        if(TM_USE_PCH)
            target_precompile_headers(${name} PRIVATE ${TM_PCH_HEADERS})
        endif()
    else()
        # Headers only.
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
    tm_publish_headers(${name} "${CMAKE_SOURCE_DIR}/src" ${dirs})
endfunction()

# tm_test_suite(NAME DIR [DEPS ...] [LABELS ...]): one GoogleTest executable for the .cpp files of
# tests/DIR (which must exist; a folder without tests yet adds nothing); it sees the headers of its own folder, of the shared test support and of DEPS. Files named
# *WindowTest.cpp open the window: they are built (with the window test support) only with TM_WITH_SDL.
# Sources that tm_test_helper made into a library of their own are left out.
function(tm_test_suite name dir)
    cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
    if(NOT IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
        message(FATAL_ERROR "${name}: the folder tests/${dir} does not exist")
    endif()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    get_property(helpers GLOBAL PROPERTY TM_TEST_HELPER_SOURCES)
    if(helpers)
        list(REMOVE_ITEM sources ${helpers})
    endif()
    file(GLOB window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*WindowTest.cpp")
    if(window_sources AND NOT dir STREQUAL "sdl")
        list(REMOVE_ITEM sources ${window_sources})
    endif()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
    target_link_libraries(${name} PRIVATE tm_test_support ${ARG_DEPS} tm_options GTest::gtest_main GTest::gmock)
    if(window_sources AND TM_WITH_SDL AND NOT dir STREQUAL "sdl")
        target_sources(${name} PRIVATE ${window_sources})
        target_link_libraries(${name} PRIVATE tm_test_window)
    endif()
    if(TM_USE_PCH)
        target_precompile_headers(${name} PRIVATE ${TM_PCH_HEADERS} <gtest/gtest.h>)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS "${dir};${ARG_LABELS}"
                         TIMEOUT 600)
endfunction()

# tm_test_helper(NAME SOURCES... DEPS ...): a piece of one suite's folder that other suites use too (a
# fixture), as a library of its own publishing that folder; the folder's suite links it like the others.
function(tm_test_helper name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC tm_test_support ${ARG_DEPS} PRIVATE tm_options)
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(folder "${source}" DIRECTORY)
        target_include_directories(${name} PUBLIC "${folder}")
    endforeach()
    set_property(GLOBAL APPEND PROPERTY TM_TEST_HELPER_SOURCES ${ARG_SOURCES})
endfunction()

# tm_bench(NAME SOURCES... DEPS ...): a Google Benchmark program named tm-bench-NAME.
function(tm_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(tm-bench-${name} ${ARG_SOURCES})
    target_link_libraries(tm-bench-${name} PRIVATE ${ARG_DEPS} tm_options benchmark::benchmark)
endfunction()
