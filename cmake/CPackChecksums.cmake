# Run by cpack after each generator (CPACK_POST_BUILD_SCRIPTS): writes
# SHA256SUMS in the package folder, in sha256sum's format, so that a licensee
# can check a download against the list the vendor publishes
# (sha256sum -c SHA256SUMS). It lists what this generator made and keeps the
# downloads already listed that are still in the folder (another generator's,
# run before this one), each hashed afresh; a file no longer there drops out.
#
# cpack runs this script before it copies the new packages from its staging
# folder into the package folder, so those are hashed where they are made:
# the copy is byte for byte.

if(NOT CPACK_PACKAGE_FILES)
  return()
endif()
set(hf_folder "${CPACK_OUTPUT_FILE_PREFIX}")
set(hf_sums "${hf_folder}/SHA256SUMS")

set(hf_names)
foreach(hf_file IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(hf_name "${hf_file}" NAME)
  list(APPEND hf_names "${hf_name}")
  set(hf_path_${hf_name} "${hf_file}")
endforeach()
if(EXISTS "${hf_sums}")
  file(STRINGS "${hf_sums}" hf_lines)
  foreach(hf_line IN LISTS hf_lines)
    if(NOT hf_line MATCHES "^[0-9a-f]+ [ *](.+)$")
      continue()
    endif()
    set(hf_name "${CMAKE_MATCH_1}")
    if(NOT DEFINED hf_path_${hf_name} AND EXISTS "${hf_folder}/${hf_name}")
      list(APPEND hf_names "${hf_name}")
      set(hf_path_${hf_name} "${hf_folder}/${hf_name}")
    endif()
  endforeach()
endif()
list(SORT hf_names)

set(hf_text "")
foreach(hf_name IN LISTS hf_names)
  file(SHA256 "${hf_path_${hf_name}}" hf_hash)
  string(APPEND hf_text "${hf_hash}  ${hf_name}\n")
endforeach()
# Written whole and then renamed, so that no half-written list is ever there.
file(MAKE_DIRECTORY "${hf_folder}")
file(WRITE "${hf_sums}.new" "${hf_text}")
file(RENAME "${hf_sums}.new" "${hf_sums}")
message(STATUS "Checksums: ${hf_sums}")
