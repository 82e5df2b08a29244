# Helpers every library, program, test and benchmark goes through, so that link lines stay explicit
# and every test source is known to CMake.

set_property(GLOBAL PROPERTY LEXIWAND_TEST_SOURCES "")

# lexiwand_add_library(<target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# The folder of the calling CMakeLists.txt is the library; its parent (src/) is the include root.
function(lexiwand_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  target_compile_options(${target} PRIVATE ${LEXIWAND_WARNINGS})
endfunction()

# lexiwand_add_program(<target> [OUTPUT_DIR dir] SOURCES ... LIBS ...)
function(lexiwand_add_program target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_compile_options(${target} PRIVATE ${LEXIWAND_WARNINGS})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${CMAKE_BINARY_DIR})
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
endfunction()

# lexiwand_add_tool(<name> SOURCES ... LIBS ...): lands as build/tools/<name>.
function(lexiwand_add_tool name)
  lexiwand_add_program(${name} OUTPUT_DIR ${CMAKE_BINARY_DIR}/tools ${ARGN})
endfunction()

# lexiwand_add_bench(<name> SOURCES ... LIBS ...): lands as build/bench/<name>; run by hand.
function(lexiwand_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  lexiwand_add_program(${name} OUTPUT_DIR ${CMAKE_BINARY_DIR}/bench SOURCES ${ARG_SOURCES}
    LIBS ${ARG_LIBS} benchmark::benchmark)
endfunction()

# lexiwand_add_test(<name> SOURCES ... LIBS ... [LABELS x11|data ...])
# One GoogleTest executable per area, registered as one CTest test. Tests labelled "data" get
# LEXIWAND_TESTDATA; tests without "x11" run with the offscreen Qt platform.
function(lexiwand_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock lexiwand_testmain)
  target_compile_options(${name} PRIVATE ${LEXIWAND_WARNINGS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set(env "LEXIWAND_TESTDATA=${LEXIWAND_TESTDATA}" "LEXIWAND_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
          "LEXIWAND_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(NOT "x11" IN_LIST ARG_LABELS)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY LEXIWAND_TEST_SOURCES ${abs})
  endforeach()
endfunction()

# Fails the configuration when a test source under tests/ is not part of any test executable.
function(lexiwand_check_test_sources)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*.cpp)
  get_property(registered GLOBAL PROPERTY LEXIWAND_TEST_SOURCES)
  set(missing "")
  foreach(f IN LISTS all)
    if(NOT f IN_LIST registered AND NOT f MATCHES "/tests/(support|data|fuzz)/")
      list(APPEND missing ${f})
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "Test sources not registered with lexiwand_add_test:\n${missing}")
  endif()
endfunction()

# Adds every subfolder of the calling folder that has a CMakeLists.txt. Its build files go aside
# (.targets/<name>) so that build/<tools|bench>/<name> stays free for the program itself.
function(lexiwand_add_program_folders)
  file(GLOB folders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY ${folder} AND EXISTS ${folder}/CMakeLists.txt)
      get_filename_component(name ${folder} NAME)
      add_subdirectory(${folder} ${CMAKE_CURRENT_BINARY_DIR}/.targets/${name})
    endif()
  endforeach()
endfunction()
