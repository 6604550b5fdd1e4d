# Helpers shared by every folder: our own code builds with warnings as errors;
# third-party headers come in as system headers so their warnings stay theirs.

function(terrim_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # g++ 12 at -O3 reports std::string concatenation as overlapping memcpy
  # (GCC bug 105329, fixed in 13); the warning says nothing about our code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# terrim_library(NAME SOURCES... [DEPENDS libs...])
function(terrim_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  terrim_warnings(${name})
endfunction()

# terrim_test(NAME SOURCES... [DEPENDS libs...] [QT_OFFSCREEN]): one GoogleTest
# program whose cases CTest discovers one by one; it finds its folder's
# tests/fixtures through the environment variable TERRIM_TEST_FIXTURES.
# QT_OFFSCREEN runs it on Qt's offscreen platform (windows without a display).
function(terrim_test name)
  if(NOT TERRIM_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT_OFFSCREEN" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main GTest::gmock)
  terrim_warnings(${name})
  set(_modification "")
  if(ARG_QT_OFFSCREEN)
    set(_modification ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TERRIM_TEST_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
               ${_modification})
endfunction()

# terrim_test_support(NAME SOURCES... [DEPENDS libs...]): fixtures and helpers
# that the tests of several folders share, as one library they all link.
function(terrim_test_support name)
  if(NOT TERRIM_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} GTest::gtest)
  terrim_warnings(${name})
endfunction()

# terrim_fuzzer(NAME SOURCES... [DEPENDS libs...]): a libFuzzer harness, built
# only with TERRIM_FUZZ (clang). The same source also joins its folder's tests,
# which replay the saved inputs without the fuzzer.
function(terrim_fuzzer name)
  if(NOT TERRIM_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  terrim_warnings(${name})
endfunction()

# terrim_benchmark(NAME SOURCES... [DEPENDS libs...])
function(terrim_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark benchmark::benchmark_main)
  terrim_warnings(${name})
endfunction()

# terrim_addon(NAME SOURCES... [DEPENDS libs...]): one add-on library, a shared
# object the host loads. Its static parts keep hidden visibility, so the library
# exports only the add-on entry points, and it keeps its own module-wide state.
function(terrim_addon name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE AddonLib ${ARG_DEPENDS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  terrim_warnings(${name})
endfunction()
