# Each source folder is one library made of every .cpp file in it, so that a
# new module needs no edit here.  Each test file is one executable, so that a
# test file that does not build yet never blocks the tests of other modules.

include(GoogleTest)

# Files named *_main.cpp hold a program's main() and stay out of the library.
function(add_folder_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${dir})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# add_folder_tests(prefix dir libs...): one gtest executable per *_test.cpp,
# named <prefix>_<file stem>.  Files not ending in _test.cpp are shared
# fixtures linked into every test of the folder.
function(add_folder_tests prefix dir)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(support ${all})
  if(tests)
    list(REMOVE_ITEM support ${tests})
  endif()
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    set(exe ${prefix}_${stem})
    add_executable(${exe} ${t} ${support})
    target_include_directories(${exe} PRIVATE ${dir} ${PROJECT_SOURCE_DIR}/tests/common)
    target_link_libraries(${exe} PRIVATE ${ARGN} GTest::gtest_main GTest::gtest)
    target_compile_definitions(${exe} PRIVATE
      TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests"
      TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${prefix})
  endforeach()
endfunction()
