# tarrowind_add_test(name SOURCES a.cpp ... LIBS lib ...)
# Registers one Qt Test executable; every test runs headless with its own settings folder.
function(tarrowind_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES TARROWIND_TEST ON)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarrowind_test_support tarrowind_engines
        Qt6::Test tarrowind_options)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
        TIMEOUT 300)
endfunction()
