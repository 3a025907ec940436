# What people install. `cmake --install` puts the programs in bin/ and, on
# Linux, the man pages in share/man/man1. cpack makes the downloads, one per
# audience, and only with a key of one's own:
#   Linux    hostfingerprint-<version>-linux-x86_64.tar.gz  licensees
#            hostfingerprint-<version>-linux-aarch64.tar.gz licensees (release-arm64)
#            fingerprint-inspect_<version>_amd64.deb         the vendor's staff
#   Windows  hostfingerprint-<version>-win64.zip             licensees
#            fingerprint-inspect-<version>-win64.zip         the vendor's staff
# Beside them, SHA256SUMS lists every download of the folder. On Windows the
# executables are signed when a code-signing certificate is given (SIGN_PKCS12).
# Each download is a component of its own (licensee, vendor) that a plain
# install leaves out, so fingerprint-inspect can never slip into what a
# licensee gets.
include(GNUInstallDirs)

set(VENDOR_NAME "Example Vendor" CACHE STRING
    "The vendor's name, shown as the company in the Windows executables' version resource.")
# A resource script string: no quote, backslash or control character.
if(NOT VENDOR_NAME MATCHES "^[ -~]+$" OR VENDOR_NAME MATCHES "[\"\\\\]")
  message(FATAL_ERROR "VENDOR_NAME must be printable ASCII without quotes or backslashes "
                      "(it is '${VENDOR_NAME}').")
endif()
set(VENDOR_MAINTAINER "Example Vendor <support@example.com>" CACHE STRING
    "Maintainer of the vendor kit's Debian package, as 'Name <address>'.")
if(NOT VENDOR_MAINTAINER MATCHES "^[^<>\n]*[^<> \n] <[^<> \n]+@[^<> \n]+>$")
  message(FATAL_ERROR "VENDOR_MAINTAINER must read 'Name <address>', such as "
                      "'Example Vendor <support@example.com>' (it is '${VENDOR_MAINTAINER}').")
endif()

set(hf_installed_programs hostfingerprint)
if(TARGET fingerprint-inspect)
  list(APPEND hf_installed_programs fingerprint-inspect)
endif()
install(TARGETS ${hf_installed_programs})
if(NOT WIN32)
  list(TRANSFORM hf_installed_programs PREPEND ${PROJECT_SOURCE_DIR}/packaging/man/
       OUTPUT_VARIABLE hf_man_pages)
  list(TRANSFORM hf_man_pages APPEND .1)
  install(FILES ${hf_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Each download carries the notices of what is linked into its program.
include(${CMAKE_CURRENT_LIST_DIR}/ThirdPartyNotices.cmake)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/PackageWindows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/PackageLinux.cmake)
endif()

set(CPACK_PACKAGE_NAME hostfingerprint)
set(CPACK_PACKAGE_VENDOR "${VENDOR_NAME}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_COMPONENTS_ALL licensee vendor)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Staging and result in the build tree, wherever cpack is started.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# Read by cpack for each generator: refuses the example key, and picks the
# component each generator packs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake)
set(CPACK_HF_EXAMPLE_KEY_IN_USE ${HF_EXAMPLE_KEY_IN_USE})
# Every package folder gets a SHA256SUMS listing its downloads.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CPackChecksums.cmake)
include(CPack)
