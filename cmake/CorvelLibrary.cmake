# corvel_include_root(<target> <folder> <PUBLIC|INTERFACE>)
#
# Headers are included by their library's folder ("corvel_base/json/json.h"). Each
# library's include root is a folder of its own in the build tree holding one link,
# <folder> -> the library's sources, so that a target sees the headers of the
# libraries it links and no others.
function(corvel_include_root target folder scope)
  set(root ${PROJECT_BINARY_DIR}/include_roots/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# corvel_add_gtest_shards(<test executable> <shards>)
#
# Registers a GoogleTest executable as <shards> CTest entries <name>/<index>, each
# running every <shards>-th case in one process: starting a process costs more than
# most cases take, and the slow cases still spread over the parallel jobs. Every case
# runs exactly once; a failing entry's output names its failed cases.
function(corvel_add_gtest_shards name shards)
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${name}/${index} COMMAND ${name})
    set_tests_properties(${name}/${index} PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# Test code: the last -O on the command line wins over the build type's.
function(corvel_test_optimization target)
  if(CORVEL_TEST_OPTIMIZATION)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${CORVEL_TEST_OPTIMIZATION}>)
  endif()
  # At -O1 GCC 12 reports std::variant members of test values as maybe uninitialised where
  # they are not; the libraries keep the warning.
  target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
endfunction()

# corvel_shared_pch(<target> LIBRARY|TEST)
#
# Every target of one kind reuses one precompiled header, built once by a small object library
# of that kind. GCC only takes a precompiled header whose command-line macros and code model match
# the user's, so the owner carries no more definitions than any user: Qt Core's (which every library
# and test links) and, for tests, gtest's. Definitions that differ per target may be added on the
# user, as long as the header never mentions them. CMake passes -Winvalid-pch, so a header that
# does not fit is a warning (an error under -Werror) rather than a silent fallback to parsing.
function(corvel_shared_pch target kind)
  set(owner corvel_pch_${kind})
  string(TOLOWER ${owner} owner)
  if(NOT TARGET ${owner})
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/${owner}.cpp CONTENT "// Builds the shared precompiled header.\n")
    add_library(${owner} OBJECT ${PROJECT_BINARY_DIR}/${owner}.cpp)
    set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${owner} PRIVATE Qt6::Core)
    if(kind STREQUAL "LIBRARY")
      target_precompile_headers(${owner} PRIVATE
        <QString> <QByteArray> <QList> <QHash> <QSet> <QObject> <QStringList> <QStringView>
        <expected> <optional> <vector> <string> <memory> <functional> <algorithm> <utility> <cstdint>)
    else()
      # The code model of an executable, as CMake gives the test executables (Qt's interface
      # options may add -fPIC after it on both sides).
      set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${owner} PRIVATE -fPIE)
      target_link_libraries(${owner} PRIVATE GTest::gtest)
      corvel_test_optimization(${owner})
      target_precompile_headers(${owner} PRIVATE
        <gtest/gtest.h> <QString> <QByteArray> <QList> <QFile> <QDir> <QTemporaryDir>
        <optional> <vector> <memory> <algorithm>)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  if(kind STREQUAL "TEST")
    corvel_test_optimization(${target})
  endif()
endfunction()

# corvel_library(<name> [SHARED] [OUTPUT_NAME <n>] [DEPS <targets...>]
#                [PRIVATE_DEPS <targets...>] [TEST_DEPS <targets...>] [TEST_SHARDS <n>])
#
# One library per top-level folder: every .cpp below the folder except tests/ is
# compiled into it; every .cpp in tests/ goes into one GoogleTest executable
# <name>_tests. Sources are globbed so that adding a file needs no CMake edit.
# Headers are included by the library's folder (see corvel_include_root).
# DEPS are what the library's headers include; PRIVATE_DEPS what only its sources use.
# The tests run as TEST_SHARDS CTest entries (default 4; see corvel_add_gtest_shards).
function(corvel_library name)
  cmake_parse_arguments(ARG "SHARED" "OUTPUT_NAME;TEST_SHARDS" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  if(NOT ARG_TEST_SHARDS)
    set(ARG_TEST_SHARDS 4)
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER sources EXCLUDE REGEX "^${dir}/tests/")
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  endif()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    # A library whose code has not been written yet only passes its dependencies on.
    add_library(${name} INTERFACE)
    corvel_include_root(${name} ${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  else()
    add_library(${name} ${kind} ${sources})
    if(ARG_OUTPUT_NAME)
      set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
    endif()
    corvel_include_root(${name} ${name} PUBLIC)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    corvel_shared_pch(${name} LIBRARY)
  endif()

  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${dir}/tests/*.cpp ${dir}/tests/*.h)
  if(test_sources)
    add_executable(${name}_tests ${test_sources})
    # Tests that link widgets run inside a QApplication.
    set(test_main test_support_main)
    if("Qt6::Widgets" IN_LIST ARG_TEST_DEPS)
      set(test_main test_support_main_widgets)
    endif()
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} test_support ${test_main})
    target_compile_definitions(${name}_tests PRIVATE
      CORVEL_TEST_DATA_DIR="${dir}/tests/data"
      CORVEL_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/screenshots")
    corvel_shared_pch(${name}_tests TEST)
    corvel_add_gtest_shards(${name}_tests ${ARG_TEST_SHARDS})
  endif()
endfunction()
