# Run by cpack after it has staged the Windows files and before it zips them
# (CPACK_PRE_BUILD_SCRIPTS, set when SIGN_PKCS12 is): signs every staged
# executable with the vendor's certificate and verifies each signature. The
# files were stripped when they were staged, so nothing changes them after
# signing.
#
# The PKCS#12 file's password is read from the environment variable
# SIGN_PASSWORD here, at package time, and is written nowhere: not into a
# file, not into an argument that the process list or a log would show.
# osslsigncode reads it from its standard input (-readpass /dev/stdin; older
# versions take no "-"), a pipe fed by bash's built-in printf, so no file
# holds it even for a moment; openssl reads the variable itself
# (-passin env:).

# Stops cpack. cpack goes on to zip the staged files even so, and only then
# fails; with them removed first, no zip of unsigned executables is left in
# its staging folder to be taken for a download.
function(hf_fail)
  file(REMOVE_RECURSE "${CPACK_TEMPORARY_DIRECTORY}")
  # The message's parts, joined as message() joins them.
  set(hf_message "")
  math(EXPR hf_last "${ARGC} - 1")
  foreach(hf_index RANGE ${hf_last})
    string(APPEND hf_message "${ARGV${hf_index}}")
  endforeach()
  message(FATAL_ERROR "${hf_message}")
endfunction()

if(NOT DEFINED ENV{SIGN_PASSWORD} OR "$ENV{SIGN_PASSWORD}" STREQUAL "")
  hf_fail(
    "SIGN_PKCS12 is set (${CPACK_HF_SIGN_PKCS12}), but the environment variable SIGN_PASSWORD "
    "is not: set it to the file's password for cpack, for example with "
    "'read -rs SIGN_PASSWORD && export SIGN_PASSWORD'. To make unsigned zips instead, "
    "configure with -DSIGN_PKCS12=.")
endif()

set(hf_work "${CPACK_TOPLEVEL_DIRECTORY}/signing")
file(REMOVE_RECURSE "${hf_work}")
file(MAKE_DIRECTORY "${hf_work}")

# What the check trusts: the certificates of the PKCS#12 file (the vendor's
# chain) and the system's CA list. It shows that each file carries an intact
# signature made with the given key and certificate; whether a licensee's
# Windows trusts that certificate's issuer is Windows' decision. -legacy reads
# the older encryption of files exported from Windows as well.
set(hf_trust "${hf_work}/trusted.pem")
execute_process(
  COMMAND "${CPACK_HF_OPENSSL}" pkcs12 -legacy -in "${CPACK_HF_SIGN_PKCS12}" -nokeys
          -passin env:SIGN_PASSWORD -out "${hf_trust}"
  RESULT_VARIABLE hf_status OUTPUT_VARIABLE hf_output ERROR_VARIABLE hf_output)
if(NOT hf_status EQUAL 0)
  hf_fail("Cannot read the certificates of ${CPACK_HF_SIGN_PKCS12} (is "
          "SIGN_PASSWORD its password?):\n${hf_output}")
endif()
if(EXISTS /etc/ssl/certs/ca-certificates.crt)
  file(READ /etc/ssl/certs/ca-certificates.crt hf_system_cas)
  file(APPEND "${hf_trust}" "${hf_system_cas}")
endif()

# The check is of the signature, not of the network: CRLs are not fetched,
# where this osslsigncode can be told so.
set(hf_verify_options)
execute_process(COMMAND "${CPACK_HF_OSSLSIGNCODE}" verify --help OUTPUT_VARIABLE hf_help
                ERROR_VARIABLE hf_help)
if(hf_help MATCHES "-ignore-cdp")
  list(APPEND hf_verify_options -ignore-cdp)
endif()

file(GLOB_RECURSE hf_executables LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*.exe")
if(NOT hf_executables)
  hf_fail("No executable to sign in ${CPACK_TEMPORARY_DIRECTORY}.")
endif()
foreach(hf_exe IN LISTS hf_executables)
  get_filename_component(hf_name "${hf_exe}" NAME)
  # The signature's description is the program's product name, as in its
  # version resource.
  get_filename_component(hf_product "${hf_exe}" NAME_WE)
  set(hf_signed "${hf_work}/${hf_name}")
  set(hf_sign sign -pkcs12 "${CPACK_HF_SIGN_PKCS12}" -readpass /dev/stdin -h sha256
      -n "${hf_product}" -i "${CPACK_HF_SIGN_URL}")
  if(CPACK_HF_SIGN_TIMESTAMP_URL)
    list(APPEND hf_sign -ts "${CPACK_HF_SIGN_TIMESTAMP_URL}")
  endif()
  execute_process(
    COMMAND bash -c [[builtin printf '%s' "$SIGN_PASSWORD" | exec "$0" "$@"]]
            "${CPACK_HF_OSSLSIGNCODE}" ${hf_sign} -in "${hf_exe}" -out "${hf_signed}"
    RESULT_VARIABLE hf_status OUTPUT_VARIABLE hf_output ERROR_VARIABLE hf_output)
  if(NOT hf_status EQUAL 0)
    hf_fail("osslsigncode could not sign ${hf_name} with ${CPACK_HF_SIGN_PKCS12}:\n${hf_output}")
  endif()
  execute_process(
    COMMAND "${CPACK_HF_OSSLSIGNCODE}" verify -CAfile "${hf_trust}" -TSA-CAfile "${hf_trust}"
            ${hf_verify_options} -in "${hf_signed}"
    RESULT_VARIABLE hf_status OUTPUT_VARIABLE hf_output ERROR_VARIABLE hf_output)
  if(NOT hf_status EQUAL 0)
    hf_fail(
      "The signature of ${hf_name} does not verify. The PKCS#12 file must hold the whole "
      "certificate chain, up to a root certificate, unless that root is in the system's CA "
      "list:\n${hf_output}")
  endif()
  file(CHMOD "${hf_signed}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
             GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(RENAME "${hf_signed}" "${hf_exe}")
  message(STATUS "Signed and verified ${hf_name}")
endforeach()
file(REMOVE_RECURSE "${hf_work}")
