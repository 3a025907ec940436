# One library per source folder, and a target sees the headers of exactly the
# folders it links. Each folder's headers are published through a directory
# of their own that holds nothing but a link to the folder, so including a
# header of a folder one may not use fails to compile, and calling into it
# fails to link. The allowed arrows are in docs/architecture.md.
#
#   hf_folder_library(NAME [SOURCES...])   in the folder's CMakeLists.txt;
#                                          no sources: a header-only library
#   hf_room_library(NAME [SOURCES...])     the same for a room of the vendor
#                                          tool, a folder inside inspect/,
#                                          whose headers are "inspect/ROOM/*.h"
#   hf_external_headers(NAME DIR)          a header-only library of the system
#                                          (/usr/include/DIR), published the
#                                          same way, for both builds

# A library of `name` whose headers are seen as "${prefix}/..." by the targets
# that link it: `root` holds a link `${prefix}` to `target_dir` and nothing else.
function(hf_published_library name root prefix target_dir)
  get_filename_component(link "${root}/${prefix}" DIRECTORY)
  file(MAKE_DIRECTORY "${link}")
  file(CREATE_LINK "${target_dir}" "${root}/${prefix}" SYMBOLIC)
  if(ARGN)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC "${root}")
    target_link_libraries(${name} PRIVATE hf_warnings)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${root}")
  endif()
endfunction()

function(hf_folder_library name)
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  hf_published_library(${name} "${PROJECT_BINARY_DIR}/include/${folder}" "${folder}"
                       "${CMAKE_CURRENT_SOURCE_DIR}" ${ARGN})
endfunction()

function(hf_room_library name)
  get_filename_component(room "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  hf_published_library(${name} "${PROJECT_BINARY_DIR}/include/inspect-${room}" "inspect/${room}"
                       "${CMAKE_CURRENT_SOURCE_DIR}" ${ARGN})
endfunction()

# The cross build must not search the host's /usr/include, where the C
# library's headers are the wrong ones; a header-only library of Debian's is
# published alone instead, as our folders are.
function(hf_external_headers name dir)
  set(source "/usr/include/${dir}")
  if(NOT IS_DIRECTORY "${source}")
    message(FATAL_ERROR "${source} is missing: scripts/install-deps.sh installs it")
  endif()
  hf_published_library(${name} "${PROJECT_BINARY_DIR}/include/external-${dir}" "${dir}"
                       "${source}")
  # Their own warnings are theirs to mend, not ours. HF_HEADER_SOURCE: where
  # they come from, for the notices of the programs they are compiled into.
  set_target_properties(${name} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
                                           "${PROJECT_BINARY_DIR}/include/external-${dir}"
                                           HF_HEADER_SOURCE "${source}")
endfunction()

# Inside a room, files stand in layers, and a file includes only the room's
# files of the layers below its own (and its own header): so includes run
# one way, and no circle can close. Called in the room's CMakeLists.txt with
# its layers bottom first, each a list of file names without their ending
# ("kept mail_events" holds kept.h, mail_events.h and any .cpp of theirs):
#
#   hf_room_layers("bottom_a bottom_b" "middle" "top")
#
# Checked when CMake configures, from each file's `#include "inspect/ROOM/..."`
# lines: a file of the room in no layer, or an include that runs sideways or
# back up, fails the configure, naming the file and the include.
function(hf_room_layers)
  get_filename_component(room "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(level 0)
  foreach(layer IN LISTS ARGN)
    string(REGEX REPLACE "[ \t\n]+" ";" names "${layer}")
    foreach(name IN LISTS names)
      if(name STREQUAL "")
        continue()
      endif()
      if(DEFINED layer_of_${name})
        message(FATAL_ERROR "inspect/${room}/CMakeLists.txt: ${name} stands in two layers")
      endif()
      set(layer_of_${name} ${level})
      set(layer_words_${level} "${layer}")
    endforeach()
    math(EXPR level "${level} + 1")
  endforeach()
  file(GLOB files RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(faults "")
  foreach(file IN LISTS files)
    string(REGEX REPLACE "\\.(h|cpp)$" "" name "${file}")
    if(NOT DEFINED layer_of_${name})
      string(APPEND faults "\n  inspect/${room}/${file} stands in no layer: add ${name} to one")
      continue()
    endif()
    file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/${file}" includes
         REGEX "^[ \t]*#[ \t]*include[ \t]*\"inspect/${room}/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"inspect/${room}/([^\"]*)\\.h\".*$" "\\1" included "${line}")
      if(included STREQUAL name)
        continue()
      endif()
      if(NOT DEFINED layer_of_${included})
        string(APPEND faults "\n  inspect/${room}/${file}: ${line}: a file in no layer")
      elseif(NOT layer_of_${included} LESS layer_of_${name})
        string(APPEND faults "\n  inspect/${room}/${file}: ${line} runs "
               "${room}'s layers back up: \"${layer_words_${layer_of_${included}}}\" is not below "
               "\"${layer_words_${layer_of_${name}}}\"")
      endif()
    endforeach()
  endforeach()
  if(faults)
    message(FATAL_ERROR "Includes inside inspect/${room}/ run one way, from a layer down to "
                        "the layers below it (inspect/${room}/CMakeLists.txt):${faults}")
  endif()
endfunction()
