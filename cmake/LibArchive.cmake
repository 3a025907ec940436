# libarchive, with which the mail room reads archives attached to mails, as
# one target: hf_libarchive. Both builds link a static libarchive that
# scripts/build-libarchive.sh builds from Debian's source with only what the
# tool reads through it (zlib, bzip2 and xz; no nettle, ACLs or libxml2, which
# Debian's libarchive would bring into the static programs).
#
# Linux: CMake runs the script when it configures (a minute or two the first
# time, nothing once its cache holds the build), and links Debian's static
# zlib, bzip2 and liblzma beside it.
# Windows: the libarchive-mingw64 prefix on CMAKE_FIND_ROOT_PATH (as the
# preset sets it), which holds bzip2 and liblzma cross-built beside
# libarchive; zlib from Debian's libz-mingw-w64-dev.
add_library(hf_libarchive INTERFACE)
if(WIN32)
  find_path(HF_LIBARCHIVE_INCLUDE_DIR archive.h REQUIRED)
  find_library(HF_LIBARCHIVE_LIBRARY NAMES libarchive.a REQUIRED)
  find_library(HF_BZIP2_LIBRARY NAMES libbz2.a REQUIRED)
  find_library(HF_LZMA_LIBRARY NAMES liblzma.a REQUIRED)
  find_library(HF_ZLIB_LIBRARY NAMES libz.a REQUIRED)
  set(hf_libarchive_libraries "${HF_LIBARCHIVE_LIBRARY}" "${HF_BZIP2_LIBRARY}"
                              "${HF_LZMA_LIBRARY}" "${HF_ZLIB_LIBRARY}")
  # archive.h and lzma.h declare their functions as a DLL's imports unless
  # told otherwise.
  target_compile_definitions(hf_libarchive INTERFACE LIBARCHIVE_STATIC LZMA_API_STATIC)
else()
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-libarchive.sh linux
                  OUTPUT_VARIABLE hf_libarchive_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE hf_built)
  if(NOT hf_built EQUAL 0)
    message(FATAL_ERROR "scripts/build-libarchive.sh linux failed (see above).")
  endif()
  set(HF_LIBARCHIVE_INCLUDE_DIR ${hf_libarchive_prefix}/include)
  set(hf_libarchive_libraries ${hf_libarchive_prefix}/lib/libarchive.a)
  foreach(hf_name z bz2 lzma)
    find_library(HF_${hf_name}_STATIC NAMES lib${hf_name}.a REQUIRED)
    list(APPEND hf_libarchive_libraries ${HF_${hf_name}_STATIC})
  endforeach()
endif()
target_include_directories(hf_libarchive SYSTEM INTERFACE "${HF_LIBARCHIVE_INCLUDE_DIR}")
target_link_libraries(hf_libarchive INTERFACE ${hf_libarchive_libraries})
message(STATUS "libarchive: ${hf_libarchive_libraries}")
