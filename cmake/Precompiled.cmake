# One precompiled header (src/Precompiled.h) per library with many sources: parsing Qt Core and
# the standard library once instead of in every file takes more than half off their compile time.
function(tarrowind_precompile)
    foreach(target IN LISTS ARGN)
        target_precompile_headers(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src/Precompiled.h")
    endforeach()
endfunction()
