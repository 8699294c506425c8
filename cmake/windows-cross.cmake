# What a cross build for Windows (mingw-w64, see the toolchain files beside this one) takes from
# the build machine itself: GoogleTest built from source for the target, and the header-only
# packages of the console checker. Included by the top-level CMakeLists.txt.

if(BREVANTIX_TESTS)
    # Debian's googletest package holds the sources; its libraries are for the build machine.
    set(BREVANTIX_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
        "GoogleTest sources, built for the target of a cross build")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # SYSTEM: our warnings (-Wconversion, -Wshadow, -Werror) don't apply to GoogleTest's headers.
    add_subdirectory(${BREVANTIX_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                     EXCLUDE_FROM_ALL SYSTEM)
    if(NOT TARGET GTest::gtest_main)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()

    include(GoogleTest)
    # Test discovery runs each test program at build time, which a cross build can't do (and one
    # Wine start per test case would take minutes). Each program is one test instead; ctest runs
    # it through CMAKE_CROSSCOMPILING_EMULATOR (wine64) and it fails when any of its cases fails.
    function(gtest_discover_tests target)
        add_test(NAME ${target} COMMAND ${target})
    endfunction()
endif()

# CLI11 and nlohmann_json are header-only: the build machine's packages serve the target too.
# Their config files add the whole of /usr/include, which would put the build machine's C
# headers before mingw-w64's; a prefix of links that holds only their folders keeps them apart.
set(host_prefix ${CMAKE_BINARY_DIR}/host-header-packages)
foreach(entry IN ITEMS "include/CLI" "include/nlohmann" "share/cmake/CLI11"
                       "share/cmake/nlohmann_json")
    if(EXISTS /usr/${entry} AND NOT EXISTS ${host_prefix}/${entry})
        get_filename_component(parent ${host_prefix}/${entry} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK /usr/${entry} ${host_prefix}/${entry} SYMBOLIC)
    endif()
endforeach()
if(EXISTS ${host_prefix}/share/cmake/CLI11)
    set(CLI11_DIR ${host_prefix}/share/cmake/CLI11 CACHE PATH "")
endif()
if(EXISTS ${host_prefix}/share/cmake/nlohmann_json)
    set(nlohmann_json_DIR ${host_prefix}/share/cmake/nlohmann_json CACHE PATH "")
endif()
