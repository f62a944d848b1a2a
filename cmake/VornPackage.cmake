# Installation of the prover: the programs, the prover library with its
# support library, the headers under include/vorn, a CMake package (a host
# does find_package(Vorn) and links Vorn::vorn) and a pkg-config file
# (vorn.pc).  Both describe the installed tree relative to where it lies, so
# an installation into any prefix (cmake --install --prefix ...) works.
include(CMakePackageConfigHelpers)

# The package version is the one the program's banner states.
file(STRINGS ${PROJECT_SOURCE_DIR}/vorn/frontend/Main.cpp banner_line
  REGEX "banner = \"Vorn interpolating prover [0-9.]+\"")
string(REGEX MATCH "[0-9]+(\\.[0-9]+)*" VORN_VERSION "${banner_line}")
if(NOT VORN_VERSION)
  message(FATAL_ERROR "no version found in the banner of vorn/frontend/Main.cpp")
endif()

install(TARGETS vorn vorn-portable RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vorn_prover vorn_support vorn_gmp EXPORT VornTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Every header of the library's folders, but those of the modules that only
# the command line uses.  The headers include each other by bare name, so
# they share one folder.
set(public_headers)
foreach(dir terms sat theories drivers)
  file(GLOB hs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/vorn/${dir}/*.h)
  list(APPEND public_headers ${hs})
endforeach()
list(JOIN VORN_PROGRAM_ONLY_MODULES "|" program_only)
list(FILTER public_headers EXCLUDE REGEX "/(${program_only})[^/]*\\.h$")
install(FILES ${public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn)

set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vorn)
install(EXPORT VornTargets NAMESPACE Vorn:: DESTINATION ${cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VornConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VornConfig.cmake INSTALL_DESTINATION ${cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VornConfigVersion.cmake
  VERSION ${VORN_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VornConfig.cmake ${PROJECT_BINARY_DIR}/VornConfigVersion.cmake
  DESTINATION ${cmake_dir})

# pkg-config: the archives are static, so their own needs (GMP, and the
# sanitizers' run-time in a sanitizer build) belong in the plain Libs line.
set(VORN_PC_EXTRA_LIBS "")
if(SANITIZE)
  set(VORN_PC_EXTRA_LIBS " -fsanitize=address,undefined")
endif()
file(RELATIVE_PATH VORN_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" VORN_PC_TO_PREFIX "${VORN_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vorn.pc.in ${PROJECT_BINARY_DIR}/vorn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
