# What `cmake --install` puts where, and how applications build against it.
#
# The installed tree (relative to the prefix; lib may be the platform's libdir):
#   lib/                 libDorvane5.so and libDorvane4.so, and the client
#                        libraries libdbl50t.so, libdblib6.so, libdblib7.so beside
#                        them, where the native layer looks for the client library
#                        first (the folder of the Dorvane library itself)
#   bin/                 dorvane-dbinit, dorvane-demo, dorvane-browse, dorvane-designer
#   include/dorvane/     every header of the packages' layers, laid out as the
#                        build tree's include folders are (dorvane_package_usage)
#   lib/cmake/Dorvane/   the CMake package: find_package(Dorvane CONFIG) gives
#                        Dorvane::Dorvane5, Dorvane::Dorvane4 and Dorvane::dbinit
#   lib/pkgconfig/       dorvane5.pc, dorvane4.pc
# Every library and program finds the others through a RUNPATH relative to
# $ORIGIN, and the package files find the prefix from where they lie, so the
# tree works wherever it is installed or moved to.
#
# The top-level CMakeLists.txt calls dorvane_package_usage once per package
# and dorvane_install once at the end.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DORVANE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/dorvane)
set(DORVANE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Dorvane)

# _dorvane_header_place(<include dir> <out folder> <out headers>)
#
# Where one include folder of a layer lands under include/dorvane: a folder
# named "include" (platform/vcl/include holding vcl/, platform/dblib/include
# holding dblib.h) is an include root whose contents go to include/dorvane
# itself; the source root (resources names it, for "resources/ErrorMessages.h")
# is include/dorvane; any other folder (native, engine, components, design, ...)
# keeps its path from the source root. <out headers> is true when the folder's
# headers are installed from it (every folder but the source root, whose
# layer folders are installed on their own).
function(_dorvane_header_place dir out_folder out_headers)
  if(dir MATCHES "\\$<")
    message(FATAL_ERROR "dorvane_package_usage: include folder ${dir} is a generator expression; "
                        "name the folder itself so that it can be installed")
  endif()
  cmake_path(ABSOLUTE_PATH dir NORMALIZE OUTPUT_VARIABLE dir)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${dir}" NORMALIZE inside)
  if(NOT inside)
    message(FATAL_ERROR "dorvane_package_usage: include folder ${dir} is outside the source tree; "
                        "cmake/DorvaneInstall.cmake does not know where to install it")
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  if(rel STREQUAL "")
    set(${out_folder} "" PARENT_SCOPE)
    set(${out_headers} FALSE PARENT_SCOPE)
  elseif(rel MATCHES "(^|/)include$")
    set(${out_folder} "" PARENT_SCOPE)
    set(${out_headers} TRUE PARENT_SCOPE)
  else()
    set(${out_folder} ${rel} PARENT_SCOPE)
    set(${out_headers} TRUE PARENT_SCOPE)
  endif()
endfunction()

# dorvane_package_usage(<package target> <layer target>...)
#
# Gives the package what its users compile with: the include folders and
# compile definitions of its layers (DORVANE_VCL4 for the version-4 package),
# C++20, in the build tree and, mapped to include/dorvane, in the installed
# tree. The layers' own include folders decide the installed layout, so a
# header added to a layer folder (components/*.h, design/*.h) is installed
# without a rule of its own, and its #include lines resolve in the installed
# tree as they do in the build tree.
function(dorvane_package_usage target)
  set(build_dirs)
  set(install_dirs ${DORVANE_INSTALL_INCLUDEDIR})
  set(definitions)
  foreach(layer ${ARGN})
    get_target_property(dirs ${layer} INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT dirs)
      set(dirs)
    endif()
    foreach(dir ${dirs})
      _dorvane_header_place(${dir} folder headers)
      list(APPEND build_dirs ${dir})
      if(folder STREQUAL "")
        list(APPEND install_dirs ${DORVANE_INSTALL_INCLUDEDIR})
      else()
        list(APPEND install_dirs ${DORVANE_INSTALL_INCLUDEDIR}/${folder})
      endif()
      if(headers)
        set_property(GLOBAL APPEND PROPERTY DORVANE_HEADER_FOLDERS "${dir}|${folder}")
      endif()
    endforeach()
    get_target_property(defs ${layer} INTERFACE_COMPILE_DEFINITIONS)
    if(defs)
      list(APPEND definitions ${defs})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES build_dirs)
  list(REMOVE_DUPLICATES install_dirs)
  list(REMOVE_DUPLICATES definitions)
  foreach(dir ${build_dirs})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${dir}>)
  endforeach()
  foreach(dir ${install_dirs})
    target_include_directories(${target} PUBLIC $<INSTALL_INTERFACE:${dir}>)
  endforeach()
  target_compile_definitions(${target} PUBLIC ${definitions})
  target_compile_features(${target} PUBLIC cxx_std_20)
  # Kept for the pkg-config file.
  set_target_properties(${target} PROPERTIES DORVANE_INSTALL_INCLUDE_DIRS "${install_dirs}"
                                             DORVANE_DEFINITIONS "${definitions}")
endfunction()

# _dorvane_write_pc(<package target> <file name> <description>)
#
# A pkg-config file for one package. Its prefix is found from the file's own
# place (${pcfiledir}), so it holds for `cmake --install --prefix` and for a
# moved tree as well.
function(_dorvane_write_pc target file description)
  get_target_property(dirs ${target} DORVANE_INSTALL_INCLUDE_DIRS)
  get_target_property(definitions ${target} DORVANE_DEFINITIONS)
  set(pcdir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  if(IS_ABSOLUTE ${pcdir})
    set(prefix ${CMAKE_INSTALL_PREFIX})
  else()
    file(RELATIVE_PATH up /${pcdir} /)
    string(REGEX REPLACE "/$" "" up "${up}")
    set(prefix "\${pcfiledir}/${up}")
  endif()
  set(cflags)
  foreach(dir ${dirs})
    if(IS_ABSOLUTE ${dir})
      list(APPEND cflags "-I${dir}")
    else()
      list(APPEND cflags "-I\${prefix}/${dir}")
    endif()
  endforeach()
  foreach(def ${definitions})
    list(APPEND cflags "-D${def}")
  endforeach()
  list(JOIN cflags " " cflags)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
    set(libdir ${CMAKE_INSTALL_LIBDIR})
  else()
    set(libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  file(WRITE ${PROJECT_BINARY_DIR}/pkgconfig/${file}
       "prefix=${prefix}\n"
       "libdir=${libdir}\n\n"
       "Name: ${target}\n"
       "Description: ${description}\n"
       "Version: ${PROJECT_VERSION}\n"
       "Cflags: ${cflags}\n"
       "Libs: -L\${libdir} -l${name}\n")
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${file} DESTINATION ${pcdir})
endfunction()

# dorvane_install(): the install rules, the CMake package and the pkg-config
# files. Targets that this build does not make are left out.
function(dorvane_install)
  set(packages)
  foreach(target Dorvane5 Dorvane4)
    if(TARGET ${target})
      list(APPEND packages ${target})
    endif()
  endforeach()
  set(clients)
  foreach(target dbl50t dblib6 dblib7)
    if(TARGET ${target})
      list(APPEND clients ${target})
    endif()
  endforeach()

  # Libraries find their neighbours in their own folder, programs in the
  # library folder seen from theirs; nothing points into the build tree.
  if(IS_ABSOLUTE ${CMAKE_INSTALL_BINDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
    set(program_rpath ${CMAKE_INSTALL_FULL_LIBDIR})
  else()
    file(RELATIVE_PATH bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
    set(program_rpath "$ORIGIN/${bin_to_lib}")
  endif()
  set_target_properties(${packages} ${clients} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${packages} EXPORT DorvaneTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # The client libraries are loaded by file name at run time, never linked:
  # they go beside the Dorvane libraries and are not part of the CMake package.
  install(TARGETS ${clients} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(TARGET dorvane-dbinit)
    set_target_properties(dorvane-dbinit PROPERTIES INSTALL_RPATH "${program_rpath}" EXPORT_NAME dbinit)
    install(TARGETS dorvane-dbinit EXPORT DorvaneTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  # The demo runs the creation tool from its own folder, so both go to bin.
  if(TARGET dorvane-demo)
    set_target_properties(dorvane-demo PROPERTIES INSTALL_RPATH "${program_rpath}")
    install(TARGETS dorvane-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  if(TARGET dorvane-designer)
    set_target_properties(dorvane-designer PROPERTIES INSTALL_RPATH "${program_rpath}")
    install(TARGETS dorvane-designer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  if(TARGET dorvane-browse)
    set_target_properties(dorvane-browse PROPERTIES INSTALL_RPATH "${program_rpath}")
    install(TARGETS dorvane-browse RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()

  # Headers are matched when the tree is installed, so new ones need no rule.
  get_property(folders GLOBAL PROPERTY DORVANE_HEADER_FOLDERS)
  list(REMOVE_DUPLICATES folders)
  foreach(entry ${folders})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 source)
    list(LENGTH entry n)
    set(folder "")
    if(n GREATER 1)
      list(GET entry 1 folder)
    endif()
    install(DIRECTORY ${source}/ DESTINATION ${DORVANE_INSTALL_INCLUDEDIR}/${folder} OPTIONAL
            FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")
  endforeach()

  install(EXPORT DorvaneTargets NAMESPACE Dorvane:: DESTINATION ${DORVANE_INSTALL_CMAKEDIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DorvaneConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/DorvaneConfig.cmake
                                INSTALL_DESTINATION ${DORVANE_INSTALL_CMAKEDIR}
                                PATH_VARS CMAKE_INSTALL_LIBDIR DORVANE_INSTALL_INCLUDEDIR)
  # Before 1.0 a minor version may change the interface.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/DorvaneConfigVersion.cmake
                                   COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/DorvaneConfig.cmake ${PROJECT_BINARY_DIR}/DorvaneConfigVersion.cmake
          DESTINATION ${DORVANE_INSTALL_CMAKEDIR})

  if(TARGET Dorvane5)
    _dorvane_write_pc(Dorvane5 dorvane5.pc
                      "Dorvane data-access components for version 5 of the class library, over PostgreSQL")
  endif()
  if(TARGET Dorvane4)
    _dorvane_write_pc(Dorvane4 dorvane4.pc
                      "Dorvane data-access components for version 4 of the class library, over PostgreSQL")
  endif()
endfunction()
