# One library per source folder, and a target sees the headers of exactly the
# folders it links. Each folder's headers are published through a directory
# of their own that holds nothing but a link to the folder, so including a
# header of a folder one may not use fails to compile, and calling into it
# fails to link. The allowed arrows are in docs/architecture.md.
#
#   hf_folder_library(NAME [SOURCES...])   in the folder's CMakeLists.txt;
#                                          no sources: a header-only library
function(hf_folder_library name)
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(root "${PROJECT_BINARY_DIR}/include/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${folder}" SYMBOLIC)
  if(ARGN)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC "${root}")
    target_link_libraries(${name} PRIVATE hf_warnings)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${root}")
  endif()
endfunction()
