# The mail reader: what a file is (plain text, mail, mbox), MIME parts,
# transfer encodings, charsets and HTML, down to the texts in which reports
# are looked for. Portable code only; base64 comes from OpenSSL.
add_library(hf_inspect_mail STATIC
  ${CMAKE_CURRENT_LIST_DIR}/read/html_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read/mail_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read/mime_decoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read/mime_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text/charset.cpp
)
target_include_directories(hf_inspect_mail PUBLIC ${PROJECT_BINARY_DIR}/include/inspect)
target_link_libraries(hf_inspect_mail PUBLIC hf_base PRIVATE OpenSSL::Crypto hf_warnings)

# The reader alone over big files (bench/make_mbox.py writes one); built only
# when asked for.
if(NOT WIN32)
  add_executable(hf_read_mail EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/read_mail.cpp)
  target_link_libraries(hf_read_mail PRIVATE hf_inspect_mail hf_warnings)
endif()

# The report parser reads UTF-16 through the one conversion in text/charset.h.
target_link_libraries(hf_inspect PRIVATE hf_inspect_mail)
