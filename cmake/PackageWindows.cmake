# Windows: the executables' version resource and manifest, and the two zips.
#   hostfingerprint-<version>-win64.zip      hostfingerprint.exe and README.txt
#   fingerprint-inspect-<version>-win64.zip  fingerprint-inspect.exe and the
#                                            staff's README.txt
#   cpack --preset windows
# With a code-signing certificate (SIGN_PKCS12) both executables are signed
# before they go into their zips.

# Explorer's file properties show the version resource; the manifest runs the
# program without elevation and tells Windows which versions it was made for.
function(hf_add_windows_resources target description)
  set(HF_RC_NAME ${target})
  set(HF_RC_FILE_NAME ${target}.exe)
  set(HF_RC_DESCRIPTION "${description}")
  set(HF_RC_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/app.manifest)
  set(rc ${PROJECT_BINARY_DIR}/resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS
               ${HF_RC_MANIFEST})
endfunction()

hf_add_windows_resources(hostfingerprint "Prints this computer's fingerprint for a licence")
install(TARGETS hostfingerprint RUNTIME DESTINATION . COMPONENT licensee EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION .
        COMPONENT licensee EXCLUDE_FROM_ALL)
hf_third_party_notices(hostfingerprint)
if(HF_STATIC)
  install(FILES ${PROJECT_BINARY_DIR}/notices/hostfingerprint/THIRD-PARTY-NOTICES.txt
          DESTINATION . COMPONENT licensee EXCLUDE_FROM_ALL)
endif()
if(TARGET fingerprint-inspect)
  hf_add_windows_resources(fingerprint-inspect "Checks and compares host fingerprint reports")
  install(TARGETS fingerprint-inspect RUNTIME DESTINATION . COMPONENT vendor EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vendor/README-windows.txt DESTINATION .
          RENAME README.txt COMPONENT vendor EXCLUDE_FROM_ALL)
  hf_third_party_notices(fingerprint-inspect HEADER_LIBRARIES hf_json hf_cli11)
  if(HF_STATIC)
    install(FILES ${PROJECT_BINARY_DIR}/notices/fingerprint-inspect/THIRD-PARTY-NOTICES.txt
            DESTINATION . COMPONENT vendor EXCLUDE_FROM_ALL)
  endif()
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_LICENSEE_FILE_NAME hostfingerprint-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_VENDOR_FILE_NAME fingerprint-inspect-${PROJECT_VERSION}-win64)

# Authenticode signatures, so that Windows names the vendor instead of warning
# about an unknown publisher, and policies that admit only signed programs let
# them run. The password is no setting: cpack reads it from SIGN_PASSWORD
# (cmake/CPackSign.cmake), so that it lands in no cache, generated file or log.
set(SIGN_PKCS12 "" CACHE FILEPATH
    "PKCS#12 file (.pfx/.p12) with the code-signing key and its certificate chain; cpack signs \
the executables with it, reading its password from the environment variable SIGN_PASSWORD. \
Empty: the zips hold unsigned executables.")
set(SIGN_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamp server for the signatures, so that they stay valid after the \
certificate expires (optional).")
if(SIGN_PKCS12)
  if(NOT EXISTS "${SIGN_PKCS12}" OR IS_DIRECTORY "${SIGN_PKCS12}")
    message(FATAL_ERROR "SIGN_PKCS12 names no file: '${SIGN_PKCS12}'.")
  endif()
  if(SIGN_TIMESTAMP_URL AND NOT SIGN_TIMESTAMP_URL MATCHES "^https?://[^ \t]+$")
    message(FATAL_ERROR "SIGN_TIMESTAMP_URL must be an http or https address, such as "
                        "http://timestamp.example.com (it is '${SIGN_TIMESTAMP_URL}').")
  endif()
  # osslsigncode signs and verifies; openssl reads the chain from the
  # PKCS#12 file for the verification.
  foreach(hf_tool osslsigncode openssl)
    string(TOUPPER "HF_${hf_tool}" hf_variable)
    find_program(${hf_variable} ${hf_tool})
    if(NOT ${hf_variable})
      message(FATAL_ERROR "SIGN_PKCS12 is set, but ${hf_tool} is not installed "
                          "(apt-get install ${hf_tool}).")
    endif()
  endforeach()
  set(CPACK_HF_SIGN_PKCS12 "${SIGN_PKCS12}")
  set(CPACK_HF_SIGN_TIMESTAMP_URL "${SIGN_TIMESTAMP_URL}")
  set(CPACK_HF_SIGN_URL "${LICENSE_SITE}")
  set(CPACK_HF_OSSLSIGNCODE "${HF_OSSLSIGNCODE}")
  set(CPACK_HF_OPENSSL "${HF_OPENSSL}")
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CPackSign.cmake)
else()
  message(WARNING "SIGN_PKCS12 is not set: the executables in the Windows zips are unsigned. "
                  "Windows SmartScreen stops licensees with \"Windows protected your PC\", and "
                  "policies that admit only signed programs block them. To sign, configure with "
                  "-DSIGN_PKCS12=/path/to/certificate.pfx and set SIGN_PASSWORD when running "
                  "cpack.")
endif()
