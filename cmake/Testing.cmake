# What one program needs is written to its own header (TestBuildConfig.h), not passed as -D:
# a precompiled header is only used where every command-line definition matches the one it was
# made with, and these differ from program to program.
function(_tarrowind_test_build_header name needs)
    list(JOIN needs "," needs_text)
    set(text "#pragma once\n#define TARROWIND_TEST_NEEDS \"${needs_text}\"\n")
    if("split-tool" IN_LIST needs)
        string(APPEND text "#define TARROWIND_SPLIT_TOOL \"$<TARGET_FILE:tarrowind-split>\"\n")
        add_dependencies(${name} tarrowind-split)
    endif()
    if("write-tool" IN_LIST needs)
        string(APPEND text
            "#define TARROWIND_WRITE_TOOL \"$<TARGET_FILE:access_write_tool>\"\n")
        add_dependencies(${name} access_write_tool)
    endif()
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}_config")
    file(GENERATE OUTPUT "${dir}/TestBuildConfig.h" CONTENT "${text}")
    target_include_directories(${name} PRIVATE "${dir}")
endfunction()

# One precompiled header for every test program, made by a target with only the definitions
# they all share. Qt Test names each program's folders in its definitions, which would make the
# header differ from folder to folder; tests/CMakeLists.txt gives them one value for all.
function(_tarrowind_test_precompiled name)
    set(owner tarrowind_test_precompiled)
    if(NOT TARGET ${owner})
        set(source "${CMAKE_CURRENT_BINARY_DIR}/${owner}.cpp")
        file(WRITE "${source}" "// Only here to make the tests' precompiled header.\n")
        add_library(${owner} OBJECT "${source}")
        set_target_properties(${owner} PROPERTIES TARROWIND_TEST ON AUTOMOC OFF)
        target_link_libraries(${owner} PRIVATE tarrowind_test_support Qt6::Test tarrowind_options)
        target_precompile_headers(${owner} PRIVATE
            "${PROJECT_SOURCE_DIR}/tests/support/TestPrecompiled.h")
    endif()
    target_precompile_headers(${name} REUSE_FROM ${owner})
endfunction()

# tarrowind_add_test(name SOURCES a.cpp ... [LIBS lib ...] [NEEDS what ...] [COST seconds])
# Registers one Qt Test program, run headless with its own settings folder. NEEDS says what the
# test needs beyond its own build; each word is also a ctest label (`ctest -L server`):
#   server      the private PostgreSQL server that scripts/pg-test-server.sh starts
#   mdb-reader  the npm reader of Access files under build/node (scripts/install-deps.sh)
#   mdbtools    mdb-export on the PATH
#   split-tool  the tarrowind-split program, built before the test
#   write-tool  the tests' own Access writing program, built before the test
# A test whose server or reader is absent is skipped as a whole and says why (`ctest -V`);
# scripts/test.sh sets TARROWIND_TEST_NEEDS_ALL, which turns that absence into a failure.
# COST is about how long the program runs under the sanitizers: ctest starts the longest first,
# so that its jobs end together, where it has no times of an earlier run in the build folder.
function(tarrowind_add_test name)
    cmake_parse_arguments(ARG "" "COST" "SOURCES;LIBS;NEEDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES TARROWIND_TEST ON)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarrowind_test_support tarrowind_engines
        Qt6::Test tarrowind_options)
    _tarrowind_test_build_header(${name} "${ARG_NEEDS}")
    _tarrowind_test_precompiled(${name})
    add_test(NAME ${name} COMMAND ${name})
    set(labels ${ARG_NEEDS})
    get_filename_component(layer "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    list(APPEND labels ${layer})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
        LABELS "${labels}"
        SKIP_REGULAR_EXPRESSION "SKIP   : [A-Za-z_0-9]+::initTestCase\\(\\)"
        TIMEOUT 300)
    if(ARG_COST)
        set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
    endif()
endfunction()
