# tarrowind_add_test(name SOURCES a.cpp ... [LIBS lib ...] [NEEDS what ...])
# Registers one Qt Test program, run headless with its own settings folder. NEEDS says what the
# test needs beyond its own build; each word is also a ctest label (`ctest -L server`):
#   server      the private PostgreSQL server that scripts/pg-test-server.sh starts
#   mdb-reader  the npm reader of Access files under build/node (scripts/install-deps.sh)
#   mdbtools    mdb-export on the PATH
#   split-tool  the tarrowind-split program, built before the test
#   write-tool  the tests' own Access writing program, built before the test
# A test whose server or reader is absent is skipped as a whole and says why (`ctest -V`);
# scripts/test.sh sets TARROWIND_TEST_NEEDS_ALL, which turns that absence into a failure.
function(tarrowind_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;NEEDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES TARROWIND_TEST ON)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarrowind_test_support tarrowind_engines
        Qt6::Test tarrowind_options)
    list(JOIN ARG_NEEDS "," needs_text)
    target_compile_definitions(${name} PRIVATE TARROWIND_TEST_NEEDS="${needs_text}")
    if("split-tool" IN_LIST ARG_NEEDS)
        target_compile_definitions(${name} PRIVATE
            TARROWIND_SPLIT_TOOL="$<TARGET_FILE:tarrowind-split>")
        add_dependencies(${name} tarrowind-split)
    endif()
    if("write-tool" IN_LIST ARG_NEEDS)
        target_compile_definitions(${name} PRIVATE
            TARROWIND_WRITE_TOOL="$<TARGET_FILE:access_write_tool>")
        add_dependencies(${name} access_write_tool)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set(labels ${ARG_NEEDS})
    get_filename_component(layer "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    list(APPEND labels ${layer})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
        LABELS "${labels}"
        SKIP_REGULAR_EXPRESSION "SKIP   : [A-Za-z_0-9]+::initTestCase\\(\\)"
        TIMEOUT 300)
endfunction()
