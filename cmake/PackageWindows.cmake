# Windows: the executables' version resource and manifest, and the two zips.
#   hostfingerprint-<version>-win64.zip      hostfingerprint.exe and README.txt
#   fingerprint-inspect-<version>-win64.zip  fingerprint-inspect.exe and the
#                                            staff's README.txt
#   cpack --preset windows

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
if(TARGET fingerprint-inspect)
  hf_add_windows_resources(fingerprint-inspect "Checks and compares host fingerprint reports")
  install(TARGETS fingerprint-inspect RUNTIME DESTINATION . COMPONENT vendor EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vendor/README-windows.txt DESTINATION .
          RENAME README.txt COMPONENT vendor EXCLUDE_FROM_ALL)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_LICENSEE_FILE_NAME hostfingerprint-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_VENDOR_FILE_NAME fingerprint-inspect-${PROJECT_VERSION}-win64)
