# Build settings a deployer chooses. Both end up compiled into the program; the
# key only in scrambled form.

# The repository's key is public: good for building and testing, never for
# programs that reach licensees.
set(HF_EXAMPLE_FINGERPRINT_KEY "IEuZk6QRVVCEgIF5FyVSDMpKgbVZlCr3vz")
set(FINGERPRINT_KEY "${HF_EXAMPLE_FINGERPRINT_KEY}" CACHE STRING
    "Cipher key of the fingerprint: 34 letters and digits. Set your own.")
string(LENGTH "${FINGERPRINT_KEY}" _hf_key_length)
if(NOT _hf_key_length EQUAL 34 OR NOT FINGERPRINT_KEY MATCHES "^[A-Za-z0-9]+$")
  message(FATAL_ERROR "FINGERPRINT_KEY must be exactly 34 characters from A-Z, a-z and 0-9 "
                      "(it has ${_hf_key_length}).")
endif()
if(FINGERPRINT_KEY STREQUAL HF_EXAMPLE_FINGERPRINT_KEY)
  set(HF_EXAMPLE_KEY_IN_USE TRUE)
  message(WARNING "FINGERPRINT_KEY is the public example key of the repository: anyone can read "
                  "every fingerprint made with it. Fine for a test build; for programs you give "
                  "to anyone, set your own (-DFINGERPRINT_KEY=...). The package targets refuse "
                  "to build with this key.")
else()
  set(HF_EXAMPLE_KEY_IN_USE FALSE)
endif()

set(LICENSE_SITE "https://docs.example.com" CACHE STRING
    "Scheme and host of the vendor's documentation site, without a trailing slash.")
if(NOT LICENSE_SITE MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "LICENSE_SITE must be a scheme and host such as https://docs.example.com, "
                      "without path or trailing slash (it is '${LICENSE_SITE}').")
endif()

option(HF_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(HF_SANITIZE)
  set(_hf_static_default OFF)
else()
  set(_hf_static_default ON)
endif()
option(HF_STATIC "Link the executables statically (libstdc++, libcrypto and the C library)"
       ${_hf_static_default})
if(HF_SANITIZE AND HF_STATIC)
  message(FATAL_ERROR "HF_SANITIZE needs dynamic linking; set HF_STATIC=OFF.")
endif()
option(HF_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
