# What the project's own targets get: warnings (TXB_WERROR makes them
# errors), the runtime the library and programs do without, and 64-bit file
# offsets for the code that handles files.

function(txb_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /permissive-)
        if(TXB_WERROR)
            target_compile_options(${target} PRIVATE /WX)
        endif()
        return()
    endif()
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic
        -Wconversion -Wsign-conversion -Wshadow -Wcast-qual -Wold-style-cast
        -Wnon-virtual-dtor -Woverloaded-virtual -Wformat=2 -Wundef
        -Wimplicit-fallthrough -Wmissing-declarations)
    if(TXB_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# The library and the programs throw nothing and need no type information;
# built without them they need no C++ runtime at all, only the C library.
function(txb_no_cxx_runtime target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
    endif()
endfunction()

# Code that opens, sizes and writes files by name: with 64-bit file offsets
# on every system, so that 32-bit builds handle files beyond 2 GiB. The C
# libraries of Windows compilers take no such request.
function(txb_large_file_offsets target)
    if(NOT MSVC)
        target_compile_definitions(${target} PRIVATE _FILE_OFFSET_BITS=64)
    endif()
endfunction()

# A library of ours as its users see it: only what its header marks for
# export leaves a shared build (`shared_define` tells the header it is one),
# which carries the project's version.
function(txb_library_visibility target shared_define)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
        target_compile_definitions(${target} PUBLIC ${shared_define})
        set_target_properties(${target} PROPERTIES
            VERSION ${PROJECT_VERSION}
            SOVERSION ${PROJECT_VERSION_MAJOR})
    endif()
endfunction()
