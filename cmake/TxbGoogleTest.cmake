# GoogleTest for the tests: built here from its sources when
# TXB_GTEST_SOURCE_DIR names them (Debian's googletest package has them in
# /usr/src/googletest, as a cross build needs), otherwise the system's.
# Without it GTest::gtest is not defined, and the tests are left out.
if(TXB_GTEST_SOURCE_DIR)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TXB_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
else()
    find_package(GTest QUIET)
endif()
