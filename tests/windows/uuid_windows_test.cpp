// The WMI query of the product UUID, run in this process against the real COM
// and WMI of the system (Wine in the tests): the value it returns, that it
// leaves COM as it found it, and, with a stand-in for the rows WMI returns,
// that a WMI service that does not answer fails the query instead of hanging
// it.
#include "hostinfo/uuid_windows.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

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

// --- A WMI service that does not answer, stood in for ---------------------

// How the stand-in answers one call of Next.
enum class Answer {
  // Hands the call to the rows WMI returned.
  kWmi,
  // Never answers: after the timeout, WBEM_S_TIMEDOUT with no row. Asked to
  // wait for ever, it fails instead of hanging the test.
  kNothing,
  // A failure of the enumeration.
  kFailure,
};

struct Script {
  // Next's answers in turn; once they are used up, every call goes to WMI.
  std::vector<Answer> answers;
  // What starting the query answers; WMI's when it is S_OK.
  HRESULT query = S_OK;
};

// What the stand-in saw.
struct Record {
  bool made = false;
  bool released = false;
  std::vector<LONG> timeouts;
};

Script script;
Record record;

class ScriptedRows final : public IEnumWbemClassObject {
 public:
  explicit ScriptedRows(IEnumWbemClassObject* wmi) : wmi_(wmi) { record.made = true; }
  ScriptedRows(const ScriptedRows&) = delete;
  ScriptedRows& operator=(const ScriptedRows&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IEnumWbemClassObject))) {
      AddRef();
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      record.released = true;
      delete this;
    }
    return left;
  }

  HRESULT STDMETHODCALLTYPE Next(LONG timeout, ULONG count, IWbemClassObject** objects,
                                 ULONG* returned) override {
    record.timeouts.push_back(timeout);
    const Answer answer = next_ < script.answers.size() ? script.answers[next_++] : Answer::kWmi;
    switch (answer) {
      case Answer::kWmi:
        return wmi_->Next(timeout, count, objects, returned);
      case Answer::kNothing:
        *returned = 0;
        return static_cast<ULONG>(timeout) == WBEM_INFINITE ? WBEM_E_FAILED : WBEM_S_TIMEDOUT;
      case Answer::kFailure:
        *returned = 0;
        return WBEM_E_TRANSPORT_FAILURE;
    }
    return WBEM_E_FAILED;
  }
  HRESULT STDMETHODCALLTYPE Reset() override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject** copy) override {
    *copy = nullptr;
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE Skip(LONG, ULONG) override { return WBEM_E_NOT_SUPPORTED; }

 private:
  ~ScriptedRows() { wmi_->Release(); }

  IEnumWbemClassObject* wmi_;
  ULONG references_ = 1;
  std::size_t next_ = 0;
};

// Starts WMI's query and hands its rows over behind the stand-in.
HRESULT ScriptedQuery(IWbemServices& services, IEnumWbemClassObject** rows) {
  *rows = nullptr;
  if (FAILED(script.query)) {
    return script.query;
  }
  IEnumWbemClassObject* wmi = nullptr;
  const HRESULT result = QueryProductRows(services, &wmi);
  if (SUCCEEDED(result)) {
    *rows = new ScriptedRows(wmi);
  }
  return result;
}

struct WaitCase {
  const char* note;
  Script script;
  bool fails;
};

const std::vector<WaitCase> kWaitCases = {
    {"WMI never answers: no row comes in time", {{Answer::kNothing}}, true},
    {"a row, then no answer: not the UUID of the rows so far",
     {{Answer::kWmi, Answer::kNothing}},
     true},
    {"the enumeration fails", {{Answer::kFailure}}, true},
    {"starting the query fails", {{}, static_cast<HRESULT>(WBEM_E_FAILED)}, true},
    {"every call answered by WMI: the UUID of the query without a stand-in", {}, false},
};

TEST(QueryProductUuidWith, WaitsABoundedTimeForEachRowAndFailsWithoutOne) {
  HardwareInfo hardware;
  const std::string uuid = hardware.QueryProductUuid();
  for (const WaitCase& c : kWaitCases) {
    SCOPED_TRACE(c.note);
    script = c.script;
    record = Record();
    try {
      EXPECT_EQ(QueryProductUuidWith(&ScriptedQuery), uuid);
      EXPECT_FALSE(c.fails) << "the query did not fail";
    } catch (const FingerprintException& error) {
      EXPECT_TRUE(c.fails) << error.what();
      EXPECT_STREQ(error.what(), HF_UUID_QUERY_FAILED_MESSAGE);
    }
    // Never WBEM_INFINITE: a broken service would hold the program for ever.
    for (const LONG timeout : record.timeouts) {
      EXPECT_EQ(timeout, kWmiRowTimeoutMs);
    }
    EXPECT_EQ(record.released, record.made) << "the rows were not released";
    EXPECT_EQ(EnterAndLeaveApartment(), S_OK) << "the query left the thread in COM";
  }
}

}  // namespace
