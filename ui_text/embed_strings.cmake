# Turns the string table file into a C++ source that holds it as constant data:
#   cmake -DINPUT=strings.tsv -DOUTPUT=string_table_data.cpp -P embed_strings.cmake
# A CMake script rather than a generator program, so that a cross build (Windows from Linux) needs
# nothing that runs on the target. A malformed line stops the build with "file:line: what".
#
# Texts keep their escapes (\\, \", \t mean the same in C++); "?" is escaped so that no "??x"
# trigraph can form, and every byte above 127 becomes a three-digit octal escape, so the source is
# plain ASCII and reads the same whatever character set the compiler assumes.

cmake_minimum_required(VERSION 3.25)

foreach(variable INPUT OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "embed_strings.cmake: -D${variable}=... is missing")
    endif()
endforeach()

# One text between its quotes: any character but a backslash, a quote or a tab, or one of the
# three escapes.
set(text_pattern "\"((\\\\[\\\\\"t]|[^\\\\\"\t])*)\"")
set(line_pattern "^([0-9]+)\t${text_pattern}\t${text_pattern}$")

# Writes `text` (escaped as in the table) as the body of a C++ string literal into `out`.
function(to_cxx_literal text out)
    string(REPLACE "?" "\\?" text "${text}")
    string(HEX "${text}" hex)
    if(NOT hex MATCHES "^([0-7][0-9a-f])*[89a-f]")
        set(${out} "${text}" PARENT_SCOPE)
        return()
    endif()
    set(literal "")
    string(LENGTH "${hex}" hex_length)
    set(position 0)
    while(position LESS hex_length)
        string(SUBSTRING "${hex}" ${position} 2 pair)
        math(EXPR byte "0x${pair}")
        if(byte LESS 128)
            string(ASCII ${byte} character)
            string(APPEND literal "${character}")
        else()
            math(EXPR high "${byte} / 64")
            math(EXPR middle "(${byte} / 8) % 8")
            math(EXPR low "${byte} % 8")
            string(APPEND literal "\\${high}${middle}${low}")
        endif()
        math(EXPR position "${position} + 2")
    endwhile()
    set(${out} "${literal}" PARENT_SCOPE)
endfunction()

file(READ "${INPUT}" content)
get_filename_component(input_name "${INPUT}" NAME)

set(entries "")
set(line_number 0)
set(previous -1)
set(count 0)
# Walk the lines by hand: CMake lists would break lines at ";" and around "[" "]".
while(NOT content STREQUAL "")
    string(FIND "${content}" "\n" line_end)
    if(line_end EQUAL -1)
        set(line "${content}")
        set(content "")
    else()
        string(SUBSTRING "${content}" 0 ${line_end} line)
        math(EXPR rest "${line_end} + 1")
        string(SUBSTRING "${content}" ${rest} -1 content)
    endif()
    math(EXPR line_number "${line_number} + 1")
    string(REGEX REPLACE "\r$" "" line "${line}")
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()

    if(NOT line MATCHES "${line_pattern}")
        message(FATAL_ERROR "${input_name}:${line_number}: expected number<TAB>\"neutral\"<TAB>\"French\"")
    endif()
    set(number "${CMAKE_MATCH_1}")
    set(neutral "${CMAKE_MATCH_2}")
    set(french "${CMAKE_MATCH_4}")
    string(LENGTH "${number}" digits)
    if(digits GREATER 9 OR (digits GREATER 1 AND number MATCHES "^0"))
        message(FATAL_ERROR "${input_name}:${line_number}: text number ${number} is malformed or too large")
    endif()
    if(NOT previous LESS number)
        message(FATAL_ERROR "${input_name}:${line_number}: text number ${number} does not rise above ${previous}")
    endif()
    set(previous "${number}")

    to_cxx_literal("${neutral}" neutral_literal)
    to_cxx_literal("${french}" french_literal)
    string(APPEND entries "    {${number}, \"${neutral_literal}\", \"${french_literal}\"},\n")
    math(EXPR count "${count} + 1")
endwhile()

if(count EQUAL 0)
    message(FATAL_ERROR "${input_name}: the table holds no text")
endif()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${input_name} by embed_strings.cmake: edit the table, not this file.

#include \"ui_text/string_table.h\"

namespace ui_text {
namespace {

constexpr TextEntry kEntries[] = {
${entries}};

} // namespace

std::span<const TextEntry> StringTable()
{
    return kEntries;
}

} // namespace ui_text
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
