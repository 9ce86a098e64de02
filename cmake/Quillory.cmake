# Shared helpers for the folder libraries and the tests.

# quillory_add_library(<target> <folder> [DEPS <targets…>] [EXCLUDE <regexes…>])
# Every .cpp/.h below <folder> belongs to the library, so adding a class never
# means touching a CMake file. Includes are relative to the source root
# ("utils/QtLog.h"), so every library exposes the top folder.
function(quillory_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.ui" "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  # Program entries (the executable's, the graphical module's) belong to no library.
  list(FILTER sources EXCLUDE REGEX "/main(_gui)?\\.cpp$")
  # Sources built into a module of their own instead.
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(compiled)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(QUILLORY_PCH)
      target_precompile_headers(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/QyPrecompiled.h")
    endif()
    if(QUILLORY_UNITY)
      # Names local to a source file (anonymous namespaces, statics) must
      # then be unique within the library.
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
    endif()
    # The moc step only reruns for files it has seen before; when the set of
    # files changes (a class was added), drop its stamp so it scans again.
    string(SHA1 file_set_hash "${sources}")
    if(NOT "${file_set_hash}" STREQUAL "${QY_FILE_SET_${target}}")
      file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
      set(QY_FILE_SET_${target} "${file_set_hash}" CACHE INTERNAL "")
    endif()
  else()
    # A folder whose classes have not been written yet.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
