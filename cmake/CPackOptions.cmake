# Read by cpack once for each generator, before anything is staged.

# A download made with the repository's public key would let anyone read the
# fingerprints its users send.
if(CPACK_HF_EXAMPLE_KEY_IN_USE)
  message(FATAL_ERROR
    "Refusing to package: FINGERPRINT_KEY is the public example key of the repository, "
    "and anyone could read every fingerprint made with these programs. Configure the build "
    "with your own key (-DFINGERPRINT_KEY=...), build again and package.")
endif()

# On Linux the licensee's download is the tarball and the vendor's kit the
# Debian package; on Windows both are zips.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL licensee)
  # Unpacked, the tarball makes one folder named like itself.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_ARCHIVE_LICENSEE_FILE_NAME})
elseif(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL vendor)
  # The first line of the package's description.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_HF_DEB_SUMMARY}")
endif()
