# One library per layer; its sources are every .cpp below the named folders,
# so adding a file needs no edit here.
function(vesk_add_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d ${ARG_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.qrc)
    list(APPEND srcs ${s})
  endforeach()
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|qrc)$")
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest executable per test folder, discovered by CTest.
# REGISTER names the header and the function that register the item classes
# the executable's library knows; SOURCES adds shared test sources.
function(vesk_add_test_exe name dir)
  cmake_parse_arguments(ARG "" "APP" "DEPS;REGISTER;SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/common/test_main.cpp
    ${PROJECT_SOURCE_DIR}/tests/common/thread_checker_spawn.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/common ${PROJECT_SOURCE_DIR}/src)
  if(ARG_REGISTER)
    list(GET ARG_REGISTER 0 reg_header)
    list(GET ARG_REGISTER 1 reg_function)
    target_compile_definitions(${name} PRIVATE
      VESK_TEST_REGISTER_HEADER="${reg_header}" VESK_TEST_REGISTER=${reg_function})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock Qt6::Test Qt6::Widgets)
  target_compile_definitions(${name} PRIVATE
    VESK_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    VESK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VESK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 LABELS ${dir})
endfunction()
