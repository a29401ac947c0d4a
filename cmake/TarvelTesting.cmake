# Test helpers. Test programs live in ${CMAKE_BINARY_DIR}/tests, not in the
# installation root. Every test runs with TARVEL pointing at the build tree's
# installation root; tests that need X use the DISPLAY of the environment
# (scripts/test.sh starts a private Xvfb and exports it).
find_package(GTest REQUIRED)
include(GoogleTest)
set(TARVEL_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests)
set(TARVEL_SCREENSHOT_DIR ${CMAKE_BINARY_DIR}/screenshots)
file(MAKE_DIRECTORY ${TARVEL_SCREENSHOT_DIR})

# Every test has a time limit, so that a test that hangs fails by name and
# the run goes on: TARVEL_UNIT_TIMEOUT seconds for each test of a program
# without X, TARVEL_X11_TIMEOUT for each test that drives windows.
set(TARVEL_UNIT_TIMEOUT 90 CACHE STRING "Time limit in seconds of each test without X")
set(TARVEL_X11_TIMEOUT 120 CACHE STRING "Time limit in seconds of each test on the X display")

# Every test program runs under this guard: the programs a test starts end
# with the test, also when it fails or runs out of time (see the source).
add_executable(tarvel_test_guard ${PROJECT_SOURCE_DIR}/testsupport/test_guard.cc)
set_target_properties(tarvel_test_guard PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVEL_TEST_BIN_DIR})

# The private ports and the home folder of its own every test program starts
# with, compiled once for all.
add_library(tarvel_private_ports OBJECT ${PROJECT_SOURCE_DIR}/testsupport/private_ports.cc
  ${PROJECT_SOURCE_DIR}/testsupport/private_home.cc)

# How a test program's own sources are compiled. Under the sanitizers they
# keep AddressSanitizer but not UndefinedBehaviorSanitizer: the libraries
# and programs under test keep both, and the tests' own code, mostly
# GoogleTest's expansions, took a third longer to compile with it.
function(tarvel_test_compile_options target)
  if(TARVEL_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
  # GCC 12 from -O2 on warns about the copies inside std::string joins it
  # inlines (`"n" + std::to_string(i)`), with bounds no run can reach; the
  # tests join strings everywhere. The checked build runs the same copies
  # under AddressSanitizer.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
  endif()
  # In an optimised build (the plain build scripts/test.sh runs the window
  # tests in) the libraries and programs under test keep the build's
  # optimisation; the tests' own code, which mostly waits for the display,
  # is not optimised: GCC compiled it in less than half the time.
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# GoogleTest's header and the standard headers most tests include, parsed
# once for every test program (a program whose flags do not fit it parses
# them itself, as the compiler finds and skips such a header).
add_executable(tarvel_test_pch ${PROJECT_SOURCE_DIR}/testsupport/test_pch.cc)
tarvel_test_compile_options(tarvel_test_pch)
target_link_libraries(tarvel_test_pch PRIVATE GTest::gtest)
target_precompile_headers(tarvel_test_pch PRIVATE
  <gtest/gtest.h> <string> <vector> <map> <set> <functional> <algorithm>
  <fstream> <sstream> <filesystem> <cstring> <cstdlib> <cstdio>
  <unistd.h> <sys/stat.h> <sys/wait.h> <fcntl.h> <csignal>)
set_target_properties(tarvel_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVEL_TEST_BIN_DIR})

# A build that runs only the tests on X (the plain build scripts/test.sh
# checks beside the sanitizer build) leaves the other test programs out of
# its default target and registers no test of theirs.
option(TARVEL_WINDOW_TESTS_ONLY "Build and register only the tests that drive windows" OFF)

# tarvel_add_gtest(NAME SOURCES a.cc b.cc LIBS x y [X11] [LABELS l] [TIMEOUT s])
#   X11: the test opens a display; it links the X libraries and gets DISPLAY.
#   TIMEOUT: a longer limit for each test of a program whose cases need it.
function(tarvel_add_gtest name)
  cmake_parse_arguments(T "X11" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  # Every test program starts with private, closed server ports (see
  # testsupport/private_ports.cc).
  add_executable(${name} ${T_SOURCES} $<TARGET_OBJECTS:tarvel_private_ports>)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVEL_TEST_BIN_DIR})
  add_dependencies(${name} tarvel_test_guard)
  tarvel_test_compile_options(${name})
  target_precompile_headers(${name} REUSE_FROM tarvel_test_pch)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(TARVEL_WINDOW_TESTS_ONLY AND NOT T_X11)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  target_compile_definitions(${name} PRIVATE
    TARVEL_TEST_ROOT="${TARVEL_ROOT_DIR}"
    TARVEL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    TARVEL_SCREENSHOT_DIR="${TARVEL_SCREENSHOT_DIR}"
    TARVEL_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  set(env "TARVEL=${TARVEL_ROOT_DIR}"
          "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testsupport/lsan.supp:print_suppressions=0"
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  set(lock "")
  if(T_X11)
    target_link_libraries(${name} PRIVATE tarvel_xlibs tarvel_testsupport)
    list(APPEND T_LABELS x11)
    # Synthesised input and pictures of the screen are the whole display's:
    # each test has a display to itself. Given a resource file of displays
    # (scripts/test.sh writes one), CTest hands each test one of them and
    # the guard points DISPLAY at it; without, tests on one display take
    # turns through the guard's lock on it.
    set(lock RESOURCE_GROUPS display:1)
    list(APPEND env "TARVEL_TEST_X11=1")
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    if(T_X11)
      set(T_TIMEOUT ${TARVEL_X11_TIMEOUT})
    else()
      set(T_TIMEOUT ${TARVEL_UNIT_TIMEOUT})
    endif()
  endif()
  # The environment goes in through `env` as the tests' launcher: CMake
  # 3.25 hands only the first ENVIRONMENT entry of discovered tests on.
  # The guard learns the time limit to end the test a little before it.
  list(APPEND env "TARVEL_TEST_TIME_LIMIT=${T_TIMEOUT}")
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "env;${env};${TARVEL_TEST_BIN_DIR}/tarvel_test_guard")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ${lock})
endfunction()
