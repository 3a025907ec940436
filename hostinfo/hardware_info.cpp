/*
 * Gathers the host's raw values from the platform layer, turns them into texts with the pure
 * functions of identifiers.h and encodes the composed result. No default stands in for a missing
 * identifier: an exception from one step leaves GetFingerprint before the next value is read. The
 * two Throw functions hold the messages with which platform code reports a failed read.
 */
#include "hostinfo/hardware_info.h"

#include "fingerprint/fingerprint.h"
#include "fingerprint/layout.h"
#include "hidden/clear_texts.h"
#include "hidden/hidden_text.h"
#include "hostinfo/identifiers.h"
#include "hostinfo/license_exception.h"
#include "hostinfo/platform.h"

std::string HardwareInfo::GetFingerprint() {
  // Separate statements, not one expression: the identifiers are read in this
  // order, and a failing UUID query stops the run before anything else is read.
  const std::string uuid = GetSystemUuid();
  const std::unordered_set<std::string> addresses = CollectMacAddresses();
  const std::string cpu_signature = GetCpuSignature();
  return EncodeFingerprint(ComposePlainText(uuid, addresses, cpu_signature), FingerprintKey);
}

std::string HardwareInfo::GetSystemUuid() {
  std::string uuid = RemoveDashes(QueryProductUuid());
  // Tested after the dashes are removed, so a value of dashes alone, such as "--", counts as empty
  // too.
  if (uuid.empty()) {
    throw FingerprintException(
        hidden::UnhideString(hidden::Hide(HF_EMPTY_UUID_MESSAGE, 0xBB67AE85)));
  }
  return uuid;
}

void ThrowProductUuidQueryFailed() {
  throw FingerprintException(
      hidden::UnhideString(hidden::Hide(HF_UUID_QUERY_FAILED_MESSAGE, 0xA54FF53A)));
}

void ThrowCpuSignatureUnreadable() {
  throw FingerprintException(
      hidden::UnhideString(hidden::Hide(HF_CPU_READ_FAILED_MESSAGE, 0x510E527F)));
}

std::unordered_set<std::string> HardwareInfo::CollectMacAddresses() {
  return CollectAddressTexts(ListAdapterPhysicalAddresses());
}

std::string HardwareInfo::GetCpuSignature() {
  const CpuWords words = ReadCpuWords();
  return FormatCpuSignature(words.features, words.version);
}
