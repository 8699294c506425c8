# Smoke run of the benchmark programs: the generator writes each layout (its first card checked
# byte for byte), then the benchmark measures a given file once and every part once on small
# sizes (the layouts, single files, the batch of the console checker), and must leave no file of
# its own behind.
#   -DMAKE=brevantix-make-iges -DBENCH=brevantix-bench -DCHECK=brevantix-check (may be empty)
#   -DDIR=work folder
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

# A file given by name, measured where it lies: the table has its row, and nothing of the
# measurements is left beside it.
set(given "${DIR}/smoke-given")
file(REMOVE_RECURSE "${given}")
file(MAKE_DIRECTORY "${given}")
run("${MAKE}" "${given}/smoke.igs" 2)
run("${BENCH}" "${given}/smoke.igs" --runs 1 --min-time 0)
if(NOT out MATCHES "\n\\| smoke\\.igs \\| 2\\.[0-9] \\| [0-9]+ \\|")
    message(FATAL_ERROR "no row for the given file")
endif()
file(GLOB left RELATIVE "${given}" "${given}/*")
file(REMOVE_RECURSE "${given}")
if(NOT left STREQUAL "smoke.igs")
    message(FATAL_ERROR "the benchmark left files beside the given one: ${left}")
endif()

# Every part on a corpus of two generated files: the layouts, the single files (the larger one is
# the largest and the one of median size; the smaller one has under 1000 bytes) and the batch,
# each measurement repeated until it has lasted 10 ms, in a folder of its own that must be left
# empty.
set(corpus "${DIR}/smoke-corpus")
set(work "${DIR}/smoke-layouts")
file(REMOVE_RECURSE "${corpus}" "${work}")
file(MAKE_DIRECTORY "${corpus}" "${work}")
run("${MAKE}" "${corpus}/large.igs" 1)
run("${MAKE}" "${corpus}/tiny.igs" 0 --numbers blanks)
set(options --size 2 --runs 1 --singles 1 --batch-copies 2 --min-time 0.01)
run("${BENCH}" ${options} --dir "${work}" --corpus "${corpus}" --make "${MAKE}"
    --check "${CHECK}")
file(REMOVE_RECURSE "${corpus}")
# Pieces of the tables' rows: "| " before each cell, a number, a ratio with its range.
set(cell "[ ]\\|[ ]")
set(int "[0-9]+")
set(ratio "[0-9]+\\.[0-9][0-9] \\([0-9]+\\.[0-9][0-9]-[0-9]+\\.[0-9][0-9]\\)")
foreach(name "zeros, CR LF" "blanks, CR LF" "zeros, LF" "real files, CR LF" "large.igs")
    # Throughputs of cp, the user copy, the scan and --no-copy, then the ratios scan / cp,
    # scan / user copy and --no-copy / cp.
    set(speed "\n\\| ${name}${cell}[0-9.]+${cell}${int}${cell}${int}${cell}${int}${cell}${int}")
    if(NOT out MATCHES "${speed}${cell}${ratio}${cell}${ratio}${cell}${ratio}${cell}")
        message(FATAL_ERROR "no measured row for ${name}")
    endif()
    # Milliseconds, CPU milliseconds and runs per measurement, entries, the allowance (16 MB
    # and more).
    set(four "[0-9.]+, [0-9.]+, [0-9.]+, [0-9.]+")
    set(times "${four}${cell}${four}${cell}${int}, ${int}, ${int}, ${int}")
    if(NOT out MATCHES "\n\\| ${name}${cell}${times}${cell}[1-9][0-9]*${cell}1[6-9]\\.[0-9]${cell}")
        message(FATAL_ERROR "no memory row for ${name}")
    endif()
endforeach()
if(out MATCHES "tiny\\.igs")
    message(FATAL_ERROR "a file under 1000 bytes was measured as a single file")
endif()
if(CHECK)
    foreach(command "brevantix-check --jobs 2 --quiet" "brevantix-check --jobs 2 --quiet --no-copy"
                    "cat")
        set(row "\n\\| corpus x 2${cell}4${cell}[0-9.]+${cell}`${command}`")
        if(NOT out MATCHES "${row}${cell}${int}${cell}${int}${cell}${ratio}${cell}")
            message(FATAL_ERROR "no batch row for ${command}")
        endif()
    endforeach()
elseif(NOT out MATCHES "\n\\| corpus x 2 \\| skipped")
    message(FATAL_ERROR "no batch row")
endif()
file(GLOB left "${work}/*")
file(REMOVE_RECURSE "${work}")
if(left)
    message(FATAL_ERROR "the benchmark left files behind: ${left}")
endif()
