# Linux: the licensee's tarball and the vendor's Debian package.
#   hostfingerprint-<version>-linux-<processor>.tar.gz  the static program, a
#                                                  README and the man page, side
#                                                  by side; x86_64, or aarch64
#                                                  from the release-arm64 preset
#   fingerprint-inspect_<version>_amd64.deb        fingerprint-inspect in /usr/bin
#   cpack --preset release          (cpack --preset release-arm64: the tarball only)

install(TARGETS hostfingerprint RUNTIME DESTINATION . COMPONENT licensee EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/README.txt
              ${PROJECT_SOURCE_DIR}/packaging/man/hostfingerprint.1
        DESTINATION . COMPONENT licensee EXCLUDE_FROM_ALL)
# The notices, and the relink kit that the C library's LGPL asks for beside a
# static program.
hf_third_party_notices(hostfingerprint)
if(HF_STATIC)
  install(FILES ${PROJECT_BINARY_DIR}/notices/hostfingerprint/THIRD-PARTY-NOTICES.txt
          DESTINATION . COMPONENT licensee EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_BINARY_DIR}/notices/hostfingerprint/relink/hostfingerprint.o
          DESTINATION relink COMPONENT licensee EXCLUDE_FROM_ALL)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/notices/hostfingerprint/relink/relink.sh
          DESTINATION relink COMPONENT licensee EXCLUDE_FROM_ALL)
endif()
set(CPACK_ARCHIVE_LICENSEE_FILE_NAME hostfingerprint-${PROJECT_VERSION}-linux-${HF_PROCESSOR})
set(CPACK_GENERATOR TGZ)

if(NOT TARGET fingerprint-inspect)
  return()
endif()

# Debian's policy: the man page and the changelog compressed with gzip -9n
# (no name or time stamp, so the same sources give the same package), and a
# copyright file beside the changelog.
set(hf_deb_dir ${PROJECT_BINARY_DIR}/deb)
# The day of the build (or of SOURCE_DATE_EPOCH), so that configuring again
# the same day changes nothing.
string(TIMESTAMP HF_DEB_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
string(TIMESTAMP HF_DEB_YEAR "%Y" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/vendor/changelog.in ${hf_deb_dir}/changelog @ONLY)
set(hf_gzip_sources ${PROJECT_SOURCE_DIR}/packaging/man/fingerprint-inspect.1
                    ${hf_deb_dir}/changelog)
set(hf_gzipped)
foreach(hf_source ${hf_gzip_sources})
  get_filename_component(hf_name ${hf_source} NAME)
  set(hf_output ${hf_deb_dir}/${hf_name}.gz)
  add_custom_command(OUTPUT ${hf_output}
                     COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${hf_source} ${hf_output}
                     DEPENDS ${hf_source} VERBATIM)
  list(APPEND hf_gzipped ${hf_output})
endforeach()
add_custom_target(hf_deb_files ALL DEPENDS ${hf_gzipped})

install(TARGETS fingerprint-inspect COMPONENT vendor EXCLUDE_FROM_ALL)
install(FILES ${hf_deb_dir}/fingerprint-inspect.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT vendor EXCLUDE_FROM_ALL)
# The copyright file in Debian's format names the vendor's own licence and
# every library linked in, with their copyright files; the relink kit goes
# beside the program in /usr/lib.
hf_third_party_notices(fingerprint-inspect HEADER_LIBRARIES hf_json hf_cli11 DEB_COPYRIGHT
                       RELINK_DIR /usr/lib/fingerprint-inspect/relink)
install(FILES ${hf_deb_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fingerprint-inspect
        COMPONENT vendor EXCLUDE_FROM_ALL)
if(HF_STATIC)
  install(FILES ${PROJECT_BINARY_DIR}/notices/fingerprint-inspect/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fingerprint-inspect
          COMPONENT vendor EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_BINARY_DIR}/notices/fingerprint-inspect/relink/fingerprint-inspect.o
          DESTINATION lib/fingerprint-inspect/relink COMPONENT vendor EXCLUDE_FROM_ALL)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/notices/fingerprint-inspect/relink/relink.sh
          DESTINATION lib/fingerprint-inspect/relink COMPONENT vendor EXCLUDE_FROM_ALL)
endif()
# The static executable holds zlib and bzip2, which lintian names as
# embedded libraries: said so, with the reason, in the package's overrides.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vendor/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME fingerprint-inspect COMPONENT vendor EXCLUDE_FROM_ALL)

list(APPEND CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_VENDOR_PACKAGE_NAME fingerprint-inspect)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VENDOR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LICENSE_SITE}")
set(CPACK_HF_DEB_SUMMARY "check, decode and compare host fingerprint reports")
set(CPACK_DEBIAN_VENDOR_DESCRIPTION
    "fingerprint-inspect reads the reports that licensees make with hostfingerprint
and send with their licence applications. It checks a report's MD5Check,
decodes the product UUID, network adapter addresses and processor signature
with the vendor's key, and tells whether two reports come from the same
machine. Reports are read as mail and chat deliver them. Text and JSON output.
.
This is the vendor's own tool; it is not for licensees.")
