# The zip a Windows user downloads: hostfingerprint.exe and a short README,
# nothing else. The build also installs the vendor-side inspector, which is
# not for licensees, so the zip takes only its own component.
#   cpack --preset windows
install(TARGETS hostfingerprint RUNTIME DESTINATION . COMPONENT windows_user)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION .
        COMPONENT windows_user)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME hostfingerprint)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL windows_user)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES TRUE)
# Staging and result in the build tree, wherever cpack is started.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
