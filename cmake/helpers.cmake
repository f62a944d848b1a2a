# Each source folder is one library made of every .cpp file in it, so that a
# new module needs no edit here.  Each test file is one executable, so that a
# test file that does not build yet never blocks the tests of other modules.

include(GoogleTest)

# add_sources_library(name "<sources>" include_dir libs...): a static library
# of the sources, or an interface library (include folder and links only)
# while the list is empty, so that callers can link it before its first file
# exists.
function(add_sources_library name srcs dir)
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

# module_sources(out dir modules...): the .cpp files of the named modules in
# dir.  A module X is X.cpp together with the files it is split into
# (XOps.cpp, XPrint.cpp, ...), so every file whose name starts with a
# module's name counts, also one that appears later.
function(module_sources out dir)
  set(found)
  if(ARGN)
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(JOIN ARGN "|" names)
    list(FILTER srcs INCLUDE REGEX "/(${names})[^/]*\\.c(pp)?$")
    list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
    set(found ${srcs})
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# add_folder_library(name dir libs... [EXCLUDE modules...]): every .cpp file
# of dir but the program entries (files named *_main.cpp) and the files of
# the modules named after EXCLUDE (see module_sources), which the caller puts
# elsewhere.
function(add_folder_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE")
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  module_sources(excluded ${dir} ${arg_EXCLUDE})
  if(excluded)
    list(REMOVE_ITEM srcs ${excluded})
  endif()
  add_sources_library(${name} "${srcs}" ${dir} ${arg_UNPARSED_ARGUMENTS})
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
