# Shared warning settings, linked by every target of the project.
add_library(brevantix_warnings INTERFACE)
if(MSVC)
    target_compile_options(brevantix_warnings INTERFACE /W4 $<$<BOOL:${BREVANTIX_WERROR}>:/WX>)
else()
    target_compile_options(brevantix_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wconversion -Wshadow
        $<$<BOOL:${BREVANTIX_WERROR}>:-Werror>)
    # GCC 12 reports std::string assignments of short literals as overlapping copies when
    # optimising (its bug 105329); the warning says nothing about this code.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(brevantix_warnings INTERFACE -Wno-restrict)
    endif()
endif()
