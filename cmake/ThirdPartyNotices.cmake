# The notices of the libraries linked into a shipped program, made from the
# program's own link map each time it is linked, so that a library added
# later cannot ship without its notice (packaging/third_party_notices.py).
#
#   hf_third_party_notices(TARGET [HEADER_LIBRARIES LIB...] [DEB_COPYRIGHT]
#                          [RELINK_DIR DIR])
#
# Writes into ${PROJECT_BINARY_DIR}/notices/TARGET/:
#   THIRD-PARTY-NOTICES.txt   every linked library, its licence and its
#                             copyright file (CR LF on Windows)
#   copyright                 with DEB_COPYRIGHT: the same in Debian's
#                             copyright format, for the Debian package
#   relink/TARGET.o, relink/relink.sh
#                             static Linux programs: the program without its C
#                             library, and how to link it again with another
#                             (the C library's LGPL asks for it)
# HEADER_LIBRARIES names header-only libraries (hf_external_headers) compiled
# into the program, which no link map shows; RELINK_DIR where the relink kit
# is installed, as the notices name it (default: relink, beside the program). The build stops when a linked
# library has no licence decided in packaging/third-party.tsv or no
# copyright file. Only builds whose executables are linked statically make
# them: they are what the downloads hold.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(hf_third_party_notices target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DEB_COPYRIGHT" "RELINK_DIR" "HEADER_LIBRARIES")
  if(NOT arg_RELINK_DIR)
    set(arg_RELINK_DIR relink)
  endif()
  if(NOT HF_STATIC)
    return()
  endif()
  set(dir ${PROJECT_BINARY_DIR}/notices/${target})
  set(map ${dir}/${target}.map)
  file(MAKE_DIRECTORY ${dir}/relink)
  target_link_options(${target} PRIVATE "LINKER:-Map=${map}")

  set(command ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/third_party_notices.py
      --map ${map} --program ${target} --version ${PROJECT_VERSION}
      --table ${PROJECT_SOURCE_DIR}/packaging/third-party.tsv
      --ours ${PROJECT_BINARY_DIR} --ours ${PROJECT_SOURCE_DIR}
      --notices ${dir}/THIRD-PARTY-NOTICES.txt)
  set(outputs ${dir}/THIRD-PARTY-NOTICES.txt)
  foreach(library ${arg_HEADER_LIBRARIES})
    get_target_property(headers ${library} HF_HEADER_SOURCE)
    list(APPEND command --header ${headers})
  endforeach()
  if(WIN32)
    list(APPEND command --crlf)
  else()
    list(APPEND command --relink-kit ${dir}/relink/${target}.o --compiler ${CMAKE_CXX_COMPILER}
         --relink-dir ${arg_RELINK_DIR} --offer-contact "${VENDOR_MAINTAINER}")
    list(APPEND outputs ${dir}/relink/${target}.o)
    # The options the program was linked with, for relink.sh.
    set(HF_RELINK_PROGRAM ${target})
    set(HF_RELINK_OPTIONS "-static-pie")
    if(HF_HAVE_PACK_RELATIVE_RELOCS)
      string(APPEND HF_RELINK_OPTIONS " -Wl,-z,pack-relative-relocs")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/relink.sh.in ${dir}/relink/relink.sh
                   @ONLY)
  endif()
  if(arg_DEB_COPYRIGHT)
    list(APPEND command --deb-copyright ${dir}/copyright --vendor "${VENDOR_NAME}"
         --year ${HF_DEB_YEAR} --contact "${VENDOR_MAINTAINER}")
    list(APPEND outputs ${dir}/copyright)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${command}
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/packaging/third_party_notices.py
            ${PROJECT_SOURCE_DIR}/packaging/third-party.tsv
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "Third-party notices of ${target}"
    VERBATIM)
  add_custom_target(${target}_notices ALL DEPENDS ${outputs})
endfunction()
