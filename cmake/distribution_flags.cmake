# Debian's build flags, as dpkg-buildflags gives them with every hardening feature on: the stack
# protector, _FORTIFY_SOURCE, format-string checks, relocations made read-only and bound at
# start. The programs of the Debian package (cpack -G DEB from the same build folder) are built
# with them, as the distribution builds its own.
#
#   BREVANTIX_DISTRIBUTION_FLAGS=AUTO (default): on for an optimised build (Release,
#   RelWithDebInfo, MinSizeRel) without sanitizers or fuzzing, where dpkg-buildflags is found;
#   ON / OFF: always / never.
#
# The build type keeps its own optimisation level and debug information: dpkg-buildflags' -O
# and -g are left out when the build type sets them. _FORTIFY_SOURCE needs optimisation, so an
# unoptimised build (Debug) gets them only when asked for with ON, and then with -O2.
set(BREVANTIX_DISTRIBUTION_FLAGS AUTO CACHE STRING
    "Build with the flags of dpkg-buildflags (AUTO, ON or OFF)")
set_property(CACHE BREVANTIX_DISTRIBUTION_FLAGS PROPERTY STRINGS AUTO ON OFF)

set(brevantix_optimised_build OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    set(brevantix_optimised_build ON)
endif()

set(brevantix_use_distribution_flags OFF)
if(BREVANTIX_DISTRIBUTION_FLAGS STREQUAL "AUTO")
    if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND brevantix_optimised_build
       AND NOT BREVANTIX_SANITIZE AND NOT BREVANTIX_TSAN AND NOT BREVANTIX_FUZZ)
        find_program(BREVANTIX_DPKG_BUILDFLAGS dpkg-buildflags)
        if(BREVANTIX_DPKG_BUILDFLAGS)
            set(brevantix_use_distribution_flags ON)
        endif()
    endif()
elseif(BREVANTIX_DISTRIBUTION_FLAGS)
    find_program(BREVANTIX_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
    set(brevantix_use_distribution_flags ON)
endif()

if(brevantix_use_distribution_flags)
    set(brevantix_compile_flags "")
    set(brevantix_link_flags "")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        # Run in the source folder, so that the file-name mapping for reproducible builds maps
        # this folder.
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${BREVANTIX_DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            OUTPUT_VARIABLE flags
            OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
        endif()
        separate_arguments(flags UNIX_COMMAND "${flags}")
        if(brevantix_optimised_build)
            list(FILTER flags EXCLUDE REGEX "^-(O.*|g)$")
        endif()
        if(kind STREQUAL "LDFLAGS")
            list(APPEND brevantix_link_flags ${flags})
        else()
            list(APPEND brevantix_compile_flags ${flags})
        endif()
    endforeach()
    add_compile_options(${brevantix_compile_flags})
    add_link_options(${brevantix_link_flags})
    list(JOIN brevantix_compile_flags " " compile_text)
    list(JOIN brevantix_link_flags " " link_text)
    message(STATUS "Distribution flags: ${compile_text}; linking: ${link_text}")
endif()
