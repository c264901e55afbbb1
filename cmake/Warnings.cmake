# One target carries the warning and sanitizer flags; every target of ours links it.
add_library(tarrowind_options INTERFACE)
target_compile_options(tarrowind_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion -Werror)
# Product code spells out its string encodings; tests (TARROWIND_TEST set) may use plain literals.
set(_tarrowind_strict "$<NOT:$<BOOL:$<TARGET_PROPERTY:TARROWIND_TEST>>>")
target_compile_definitions(tarrowind_options INTERFACE
    $<${_tarrowind_strict}:QT_NO_CAST_FROM_ASCII>
    $<${_tarrowind_strict}:QT_NO_CAST_TO_ASCII>
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(TARROWIND_SANITIZE)
    target_compile_options(tarrowind_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(tarrowind_options INTERFACE -fsanitize=address,undefined)
endif()
