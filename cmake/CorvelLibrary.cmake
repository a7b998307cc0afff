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
    target_precompile_headers(${name} PRIVATE
      <QString> <QByteArray> <QList> <QHash> <QObject> <QStringList>
      <expected> <optional> <vector> <string> <memory> <functional>)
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
    target_precompile_headers(${name}_tests PRIVATE
      <gtest/gtest.h> <QString> <QByteArray> <QList> <QTemporaryDir>)
    corvel_add_gtest_shards(${name}_tests ${ARG_TEST_SHARDS})
  endif()
endfunction()
