// The WMI query of the product UUID, run in this process against the real COM
// and WMI of the system (Wine in the tests): the value it returns, and that it
// leaves COM as it found it.
#include <gtest/gtest.h>
#include <objbase.h>

#include <regex>
#include <string>

#include "hidden/clear_texts.h"
#include "hostinfo/hardware_info.h"
#include "hostinfo/license_exception.h"

namespace {

// A thread that is in no apartment can enter one afresh: S_OK. S_FALSE means
// it was still in one, RPC_E_CHANGED_MODE that it was in the other kind.
HRESULT EnterAndLeaveApartment() {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(result)) {
    CoUninitialize();
  }
  return result;
}

void ExpectUuidQueryFailure(HardwareInfo& hardware) {
  try {
    hardware.QueryProductUuid();
    ADD_FAILURE() << "the query did not fail";
  } catch (const FingerprintException& error) {
    EXPECT_STREQ(error.what(), HF_UUID_QUERY_FAILED_MESSAGE);
  }
}

TEST(QueryProductUuid, ReturnsTheUuidAndLeavesCom) {
  HardwareInfo hardware;
  const std::string first = hardware.QueryProductUuid();
  EXPECT_TRUE(
      std::regex_match(first, std::regex("[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}")))
      << first;
  EXPECT_EQ(EnterAndLeaveApartment(), S_OK) << "the query left the thread in COM";
  // A second query in the same process finds COM security set by the first:
  // Windows answers RPC_E_TOO_LATE then, which is no failure. (Wine 8 accepts
  // every CoInitializeSecurity, so under Wine this checks the rest only.)
  EXPECT_EQ(hardware.QueryProductUuid(), first);
  EXPECT_EQ(EnterAndLeaveApartment(), S_OK);
}

TEST(QueryProductUuid, FailsInASingleThreadedCallerAndKeepsItsApartment) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  HardwareInfo hardware;
  ExpectUuidQueryFailure(hardware);
  // COM was not entered by the query, so it must not have been left either:
  // the caller's apartment is still there.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(EnterAndLeaveApartment(), S_OK);
}

}  // namespace
