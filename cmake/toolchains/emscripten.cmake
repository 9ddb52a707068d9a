# Build for the browser (and Node) with Debian's emscripten (apt-get install
# emscripten): its own toolchain file, found through em-config.
find_program(TXB_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${TXB_EM_CONFIG} EMSCRIPTEN_ROOT
    OUTPUT_VARIABLE TXB_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE)
include(${TXB_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
