# Turns a program's --help text into its manual page, so the two never say different things.
#
#   cmake -DPROGRAM=<executable> -DNAME=<installed name> -DVERSION=<version>
#         -DSUMMARY=<one line for NAME> -DSEE_ALSO=<names> -DOUTPUT=<file.1> -P HelpToMan.cmake
#
# The help text is Qt's layout: "Usage: ..." first, then the description up to an empty line,
# then sections ("Options:", "Arguments:", "Exit codes:") of entries "  TERM  text", whose
# longer texts go on in lines indented deeper.

execute_process(COMMAND ${PROGRAM} --help
    OUTPUT_VARIABLE help RESULT_VARIABLE result
    ENCODING UTF-8)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed (${result})")
endif()

function(roff_escape text out)
    string(REPLACE "${semicolon}" ";" text "${text}")
    string(REPLACE "${open_bracket}" "[" text "${text}")
    string(REPLACE "${close_bracket}" "]" text "${text}")
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    # A line that begins with "." or "'" would be read as a request.
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Lines become a list; their own ";", "[" and "]" (which a list would read) wait behind
# placeholders.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
string(REPLACE ";" "${semicolon}" help "${help}")
string(REPLACE "[" "${open_bracket}" help "${help}")
string(REPLACE "]" "${close_bracket}" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

string(TOUPPER "${NAME}" title)
set(page ".TH ${title} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n")
roff_escape("${SUMMARY}" summary)
string(APPEND page ".SH NAME\n${NAME} \\- ${summary}\n")

set(state usage)
set(entry "")
macro(flush_entry)
    if(NOT entry STREQUAL "")
        roff_escape("${entry_text}" text)
        roff_escape("${entry}" term)
        string(APPEND page ".TP\n.B ${term}\n${text}\n")
        set(entry "")
    endif()
endmacro()

foreach(line IN LISTS lines)
    if(state STREQUAL "usage")
        string(REGEX REPLACE "^Usage: *" "" synopsis "${line}")
        roff_escape("${synopsis}" synopsis)
        string(APPEND page ".SH SYNOPSIS\n${synopsis}\n.SH DESCRIPTION\n")
        set(state description)
    elseif(state STREQUAL "description")
        if(line STREQUAL "")
            set(state between)
        else()
            roff_escape("${line}" text)
            string(APPEND page "${text}\n")
        endif()
    elseif(line MATCHES "^([A-Z][A-Za-z ]*):$")
        flush_entry()
        string(TOUPPER "${CMAKE_MATCH_1}" heading)
        if(heading STREQUAL "EXIT CODES")
            set(heading "EXIT STATUS")
        endif()
        string(APPEND page ".SH ${heading}\n")
        set(state section)
    elseif(state STREQUAL "section" AND line MATCHES "^  ([^ ].*[^ ]|[^ ])   *([^ ].*)$")
        flush_entry()
        set(entry "${CMAKE_MATCH_1}")
        set(entry_text "${CMAKE_MATCH_2}")
    elseif(state STREQUAL "section" AND line MATCHES "^  ([^ ].*)$")
        # An entry whose term takes the whole line; its text follows on the next lines.
        flush_entry()
        set(entry "${CMAKE_MATCH_1}")
        set(entry_text "")
    elseif(state STREQUAL "section" AND line MATCHES "^   +([^ ].*)$")
        string(APPEND entry_text " ${CMAKE_MATCH_1}")
    endif()
endforeach()
flush_entry()

if(SEE_ALSO)
    string(REPLACE "," ";" see_also "${SEE_ALSO}")
    set(references "")
    foreach(reference IN LISTS see_also)
        list(APPEND references ".BR ${reference} (1)")
    endforeach()
    list(JOIN references ",\n" references)
    string(APPEND page ".SH SEE ALSO\n${references}\n")
endif()

file(WRITE "${OUTPUT}.part" "${page}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
