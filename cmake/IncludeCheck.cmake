# Each target may include the headers of the libraries it links, and no others: a header belongs
# to the library that lists it (by its folder, e.g. sources/ui/ is sources_ui's, sources/ is the
# sources core's), and a target sees its own folders, those of the libraries it links and those
# that they link PUBLIC, transitively. The include path is the repository root for every target,
# so the compiler cannot tell; quarvel_check_includes() adds a build step before each target that
# fails with the offending line, so a wrong include fails the build.
#
# Includes in quotes whose folder no library owns (a test's helper, a file beside the includer)
# are not checked; neither are system headers in angle brackets.

function(_quarvel_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _quarvel_all_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The sources of target that live in the source tree, as absolute paths.
function(_quarvel_target_files target out)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(sdir ${target} SOURCE_DIR)
  set(files "")
  foreach(src IN LISTS srcs)
    if(src MATCHES "^\\$<" OR NOT src MATCHES "\\.(h|cpp)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${src})
      set(src ${sdir}/${src})
    endif()
    cmake_path(NORMAL_PATH src)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${src} in_build)
    if(EXISTS ${src} AND NOT in_build)
      list(APPEND files ${src})
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(quarvel_check_includes)
  _quarvel_all_targets(${PROJECT_SOURCE_DIR} all)
  set(libraries "")
  set(checked "")
  foreach(t IN LISTS all)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC|SHARED|OBJECT|MODULE)_LIBRARY$")
      list(APPEND libraries ${t})
      list(APPEND checked ${t})
    elseif(type STREQUAL "EXECUTABLE")
      list(APPEND checked ${t})
    endif()
  endforeach()

  # The folders each library owns: those of the headers it lists.
  set(owners "")
  foreach(t IN LISTS libraries)
    _quarvel_target_files(${t} files)
    set(dirs "")
    foreach(f IN LISTS files)
      if(f MATCHES "\\.h$")
        get_filename_component(d ${f} DIRECTORY)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${d})
        list(APPEND dirs ${rel})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    foreach(rel IN LISTS dirs)
      if(DEFINED _owner_${rel} AND NOT _owner_${rel} STREQUAL t)
        # Two libraries over one folder (the fuzzers' copy of the cores lists no headers).
        message(FATAL_ERROR "${rel}/ holds headers of both ${_owner_${rel}} and ${t}")
      endif()
      set(_owner_${rel} ${t})
      list(APPEND owners "${rel}=${t}")
    endforeach()
    set(_dirs_${t} ${dirs})
  endforeach()

  foreach(t IN LISTS checked)
    # The libraries t sees: its own links, then what those export, transitively.
    get_target_property(pending ${t} LINK_LIBRARIES)
    if(NOT pending)
      set(pending "")
    endif()
    get_target_property(copied ${t} QUARVEL_HEADERS_OF)
    if(copied)
      list(APPEND pending ${copied})
    endif()
    set(seen ${t})
    while(pending)
      list(POP_FRONT pending dep)
      if(dep MATCHES "^\\$<" OR NOT dep IN_LIST libraries OR dep IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${dep})
      get_target_property(exported ${dep} INTERFACE_LINK_LIBRARIES)
      if(exported)
        list(APPEND pending ${exported})  # $<LINK_ONLY:x> (a PRIVATE link) is skipped above
      endif()
      # A library built from other libraries' sources (the fuzzers' instrumented copy of the
      # cores) names them in QUARVEL_HEADERS_OF and grants their headers.
      get_target_property(copied ${dep} QUARVEL_HEADERS_OF)
      if(copied)
        list(APPEND pending ${copied})
      endif()
    endwhile()
    set(allowed "")
    foreach(lib IN LISTS seen)
      if(DEFINED _dirs_${lib})
        list(APPEND allowed ${_dirs_${lib}})
      endif()
    endforeach()

    _quarvel_target_files(${t} files)
    if(NOT files)
      continue()
    endif()
    set(config ${PROJECT_BINARY_DIR}/include_check/${t}.cmake)
    set(stamp ${PROJECT_BINARY_DIR}/include_check/${t}.ok)
    file(WRITE ${config}.new
         "set(TARGET \"${t}\")\nset(FILES \"${files}\")\nset(ALLOWED \"${allowed}\")\n"
         "set(OWNERS \"${owners}\")\nset(ROOT \"${PROJECT_SOURCE_DIR}\")\n")
    file(COPY_FILE ${config}.new ${config} ONLY_IF_DIFFERENT)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DCONFIG=${config} -DSTAMP=${stamp}
              -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
      DEPENDS ${files} ${config} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
      COMMENT "Checking the includes of ${t}"
      VERBATIM)
    add_custom_target(${t}_includes DEPENDS ${stamp})
    add_dependencies(${t} ${t}_includes)
  endforeach()
endfunction()
