#include <string>

#include "fingerprint/fingerprint.h"
#include "hidden/clear_texts.h"
#include "hidden/hidden_text.h"

#ifndef HF_FINGERPRINT_KEY
#error "HF_FINGERPRINT_KEY must be defined by the build (the FINGERPRINT_KEY setting)"
#endif

// Built before main from the hidden form; an allocation failure this early
// ends the program, which is all it could do without its key anyway.
// NOLINTNEXTLINE(cert-err58-cpp)
const std::string FingerprintKey =
    hidden::UnhideString(hidden::Hide(HF_FINGERPRINT_KEY, 0x3C6EF372));
