# One precompiled header (src/Precompiled.h) for the larger libraries: parsing Qt Core and the
# standard library once instead of in every file takes more than half off their compile time.
# It is made once, by a target of its own, and every library reuses it: a definition that only
# some libraries add (Qt Widgets, the version) is named nowhere in the header, so the compiler
# takes it for all of them (and -Winvalid-pch under -Werror would fail the build if it did not).
function(tarrowind_precompile)
    set(owner tarrowind_precompiled)
    if(NOT TARGET ${owner})
        set(source "${CMAKE_CURRENT_BINARY_DIR}/${owner}.cpp")
        file(WRITE "${source}" "// Only here to make the libraries' precompiled header.\n")
        add_library(${owner} OBJECT "${source}")
        set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
        target_link_libraries(${owner} PRIVATE Qt6::Core tarrowind_options)
        target_precompile_headers(${owner} PRIVATE "${PROJECT_SOURCE_DIR}/src/Precompiled.h")
    endif()
    foreach(target IN LISTS ARGN)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    endforeach()
endfunction()
