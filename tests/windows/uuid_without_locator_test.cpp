// The WMI query of the product UUID when WMI's locator cannot be created: run
// on its own with the locator's library taken away (WINEDLLOVERRIDES=wbemprox=),
// so that CoCreateInstance fails after COM was entered.
#include <gtest/gtest.h>
#include <objbase.h>

#include "hidden/clear_texts.h"
#include "hostinfo/hardware_info.h"
#include "hostinfo/license_exception.h"

namespace {

TEST(QueryProductUuidWithoutLocator, FailsAndLeavesCom) {
  HardwareInfo hardware;
  try {
    hardware.QueryProductUuid();
    FAIL() << "the query did not fail: is the locator really gone?";
  } catch (const FingerprintException& error) {
    EXPECT_STREQ(error.what(), HF_UUID_QUERY_FAILED_MESSAGE);
  }
  // S_OK only for a thread that is in no apartment: the failed query left COM.
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  EXPECT_EQ(result, S_OK) << "COM was not left after the failure";
  if (SUCCEEDED(result)) {
    CoUninitialize();
  }
}

}  // namespace
