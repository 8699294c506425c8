# Shared warning settings, linked by every target of the project.
add_library(brevantix_warnings INTERFACE)
if(MSVC)
    target_compile_options(brevantix_warnings INTERFACE /W4 $<$<BOOL:${BREVANTIX_WERROR}>:/WX>)
else()
    target_compile_options(brevantix_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wconversion -Wshadow
        $<$<BOOL:${BREVANTIX_WERROR}>:-Werror>)
endif()
