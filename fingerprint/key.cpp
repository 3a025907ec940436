#include <string>

#include "fingerprint/fingerprint.h"
#include "hidden/clear_texts.h"
#include "hidden/hidden_text.h"

#ifndef HF_FINGERPRINT_KEY
#error "HF_FINGERPRINT_KEY must be defined by the build (the FINGERPRINT_KEY setting)"
#endif

const std::string FingerprintKey =
    hidden::UnhideString(hidden::Hide(HF_FINGERPRINT_KEY, 0x3C6EF372));
