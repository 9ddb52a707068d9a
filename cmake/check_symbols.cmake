# Fails when a built file uses what it must not.
#   -DFILE=<library or program> -DTOOL=<nm or objdump> -DMODE=library|program|large_files
# library: no printing and no opening of files by name.
# program: no C++ runtime loaded at start-up.
# large_files (nm): no file function of 32-bit offsets is imported, only
#   their 64-bit forms (fopen64, fstat64, ...).
if(MODE STREQUAL "library")
    execute_process(COMMAND "${TOOL}" -u "${FILE}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    set(banned "(^|[ _])(printf|fprintf|puts|fputs|putchar|fputc|putc|perror|vprintf|vfprintf|fopen|fopen64|open|open64|stdout|stderr|_ZSt4cout|_ZSt4cerr)(@|$)")
elseif(MODE STREQUAL "large_files")
    execute_process(COMMAND "${TOOL}" -D -u "${FILE}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    set(banned "^U (fopen|freopen|fstat|stat|lstat|lseek|ftruncate|fallocate|posix_fallocate|open|openat|creat|fseeko|ftello|pread|pwrite|statvfs|fstatvfs)(@|$)")
    if(NOT out MATCHES "fopen64")
        message(FATAL_ERROR "${FILE} imports no fopen64: ${out}")
    endif()
else()
    execute_process(COMMAND "${TOOL}" -p "${FILE}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    set(banned "NEEDED +lib(stdc\\+\\+|gcc_s)")
endif()
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed on ${FILE}")
endif()
string(REPLACE "\n" ";" lines "${out}")
foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "${banned}")
        message(FATAL_ERROR "${FILE} must not use: ${line}")
    endif()
endforeach()
message(STATUS "${FILE}: clean")
