# Smoke run of the benchmark programs: the generator writes each layout (its first card checked
# byte for byte), then the benchmark measures a given file once and every layout once, and must
# leave no file of its own behind.
#   -DMAKE=brevantix-make-iges -DBENCH=brevantix-bench -DDIR=work folder -DCORPUS=real files
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    message("${out}${err}")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

# The first card as the generator writes it, followed by the line end; in hexadecimal.
function(expect_first_card file number line_end)
    set(text "Large generated file for the Brevantix benchmark.")
    string(LENGTH "${text}" length)
    math(EXPR pad "72 - ${length}")
    string(REPEAT " " ${pad} blanks)
    string(HEX "${text}${blanks}S${number}" expected)
    string(APPEND expected "${line_end}")
    string(LENGTH "${expected}" hex_length)
    math(EXPR bytes "${hex_length} / 2")
    file(READ "${file}" actual LIMIT ${bytes} HEX)
    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "${file}: first card\n  ${actual}\nexpected\n  ${expected}")
    endif()
endfunction()

set(file "${DIR}/smoke.igs")
run("${MAKE}" "${file}" 2)
expect_first_card("${file}" "0000001" "0d0a")
run("${MAKE}" "${file}" 2 --numbers blanks)
expect_first_card("${file}" "      1" "0d0a")
run("${MAKE}" "${file}" 2 --numbers zeros --line-ends lf)
expect_first_card("${file}" "0000001" "0a")
run("${MAKE}" "${file}" 2 --numbers blanks --lf)
expect_first_card("${file}" "      1" "0a")

# Real files repeated: IGES files only, in name order, LF made CR LF in a file without CR, a last
# line without an end given CR LF, a file with CR LF taken as it is.
set(corpus "${DIR}/smoke-corpus")
file(REMOVE_RECURSE "${corpus}")
file(WRITE "${corpus}/a.igs" "A1\nA2")
file(WRITE "${corpus}/b.IGES" "B1\r\n")
file(WRITE "${corpus}/c.txt" "not IGES\n")
run("${MAKE}" "${file}" 1 --from-corpus "${corpus}")
string(HEX "A1\r\nA2\r\nB1\r\nA1\r\nA2\r\nB1\r\nA1" expected)
file(READ "${file}" actual LIMIT 26 HEX)
file(REMOVE_RECURSE "${corpus}")
if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "files repeated from a folder\n  ${actual}\nexpected\n  ${expected}")
endif()

# A file given by name, as before the layouts.
run("${MAKE}" "${file}" 2)
run("${BENCH}" "${file}" --runs 1)
file(REMOVE "${file}")

# Every layout, in a folder of its own that must be left empty.
set(work "${DIR}/smoke-layouts")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
run("${BENCH}" --size 2 --runs 1 --dir "${work}" --corpus "${CORPUS}" --make "${MAKE}")
foreach(layout "zeros, CR LF" "blanks, CR LF" "zeros, LF" "real files, CR LF")
    if(NOT out MATCHES "\n${layout}  ")
        message(FATAL_ERROR "no row for the layout ${layout}")
    endif()
endforeach()
file(GLOB left "${work}/*")
file(REMOVE_RECURSE "${work}")
if(left)
    message(FATAL_ERROR "the benchmark left files behind: ${left}")
endif()
