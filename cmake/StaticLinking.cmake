# How the executables people run are linked, decided once for all of them.
#
#   hf_link_static(TARGET)
#
# With HF_STATIC, Windows executables are plain -static: no mingw runtime DLL
# to ship or to find. Linux executables are static-pie rather than plain
# static: libgcc's unwinder sorts every frame description of a plain static
# executable on the first throw, some 13 million instructions on each error
# run (a hundred times a whole run), while a static-pie finds them through the
# linker's sorted .eh_frame_hdr table as a dynamic executable does (and gets a
# randomised load address). Packed relative relocations keep the start-up
# self-relocation cheap. A static-pie needs position-independent code in
# every library it links, so HF_STATIC turns that on for the whole build.
if(HF_STATIC AND NOT WIN32)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckLinkerFlag)
  # A linker that does not pack relocations for the target (Debian 12's
  # binutils for aarch64) only warns, so the check treats a warning as "no".
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs,--fatal-warnings"
                    HF_HAVE_PACK_RELATIVE_RELOCS)
endif()

function(hf_link_static target)
  if(NOT HF_STATIC)
    return()
  endif()
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
  else()
    target_link_options(${target} PRIVATE -static-pie)
    if(HF_HAVE_PACK_RELATIVE_RELOCS)
      target_link_options(${target} PRIVATE "LINKER:-z,pack-relative-relocs")
    endif()
  endif()
endfunction()
