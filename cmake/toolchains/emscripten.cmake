# Build for the browser (and Node) with Debian's emscripten (apt-get install
# emscripten): its own toolchain file, found through em-config, plus what
# Node 20 needs of it.
find_program(TXB_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${TXB_EM_CONFIG} EMSCRIPTEN_ROOT
    OUTPUT_VARIABLE TXB_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE)
include(${TXB_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# Emscripten's default emulator passes Node a flag that Node 20 rejects.
find_program(TXB_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TXB_NODE} --no-experimental-fetch)
