# Warnings for every target of the project; TXB_WERROR turns them into errors.
option(TXB_WERROR "Treat compiler warnings as errors" OFF)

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
