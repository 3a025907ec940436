// The product UUID on Windows: the UUID property of Win32_ComputerSystemProduct
// as Windows Management Instrumentation reports it, queried through COM.
//
// Every COM resource sits in an object whose destructor gives it back, and the
// apartment object is made first, so whichever way the query ends, every
// interface and string is released before COM is left. The wait for each row
// is bounded, so a broken WMI service fails the query instead of hanging it.
#include "hostinfo/uuid_windows.h"

#include <oleauto.h>

#include <string>
#include <string_view>

#include "hostinfo/hardware_info.h"
#include "hostinfo/identifiers.h"
#include "hostinfo/platform.h"

namespace {

void Check(HRESULT result) {
  if (FAILED(result)) {
    ThrowProductUuidQueryFailed();
  }
}

// The calling thread in the multithreaded apartment for the object's lifetime.
// The object exists only when CoInitializeEx succeeded, so CoUninitialize
// always balances a successful initialisation and never a failed one.
class ComApartment {
 public:
  ComApartment() { Check(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() { CoUninitialize(); }
};

// Owns one reference to a COM interface.
template <class Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { Reset(); }

  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }

  // Where a call stores the reference it hands over; one held before is
  // released first.
  Interface** Receive() {
    Reset();
    return &pointer_;
  }

  void Reset() {
    if (pointer_ != nullptr) {
      pointer_->Release();
      pointer_ = nullptr;
    }
  }

 private:
  Interface* pointer_ = nullptr;
};

// A BSTR made for one call, freed with the object. Passed as a temporary, it
// is freed right after the call it is made for.
class Bstr {
 public:
  explicit Bstr(const wchar_t* text) : value_(SysAllocString(text)) {
    // Out of memory while preparing the query is a failure of that step.
    if (value_ == nullptr) {
      ThrowProductUuidQueryFailed();
    }
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(value_); }

  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

class Variant {
 public:
  Variant() { VariantInit(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&value_); }

  VARIANT* get() { return &value_; }

 private:
  VARIANT value_;
};

// The UUID of one row. A property that is missing, null or not a string gives
// an empty text, which the caller refuses as an empty UUID.
std::wstring ReadUuid(IWbemClassObject& row) {
  Variant value;
  if (FAILED(row.Get(L"UUID", 0, value.get(), nullptr, nullptr)) || value.get()->vt != VT_BSTR ||
      value.get()->bstrVal == nullptr) {
    return std::wstring();
  }
  // Up to the first zero unit: the text the string shows when it is written
  // to a wide stream.
  return std::wstring(value.get()->bstrVal);
}

}  // namespace

HRESULT QueryProductRows(IWbemServices& services, IEnumWbemClassObject** rows) {
  return services.ExecQuery(Bstr(L"WQL").get(),
                            Bstr(L"SELECT * FROM Win32_ComputerSystemProduct").get(),
                            WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, rows);
}

std::string QueryProductUuidWith(ProductRowsQuery query_rows) {
  std::wstring uuid;
  {
    const ComApartment apartment;

    // Security is set once per process. When it has been set already (by an
    // earlier query, or by a host that loaded us), that setting stands.
    const HRESULT security =
        CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    if (FAILED(security) && security != RPC_E_TOO_LATE) {
      ThrowProductUuidQueryFailed();
    }

    ComPtr<IWbemLocator> locator;
    Check(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                           reinterpret_cast<void**>(locator.Receive())));

    ComPtr<IWbemServices> services;
    Check(locator->ConnectServer(Bstr(L"ROOT\\CIMV2").get(), nullptr, nullptr, nullptr, 0, nullptr,
                                 nullptr, services.Receive()));

    Check(CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                            RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                            EOAC_NONE));

    ComPtr<IEnumWbemClassObject> rows;
    Check(query_rows(*services.get(), rows.Receive()));

    // The last row wins, so the enumeration must end as WMI ends it: a row
    // that does not come in time, or a failure, would leave the UUID of an
    // earlier row or none.
    for (;;) {
      ComPtr<IWbemClassObject> row;
      ULONG returned = 0;
      const HRESULT next = rows->Next(kWmiRowTimeoutMs, 1, row.Receive(), &returned);
      if (FAILED(next) || next == WBEM_S_TIMEDOUT) {
        ThrowProductUuidQueryFailed();
      }
      if (returned == 0 || row.get() == nullptr) {
        break;
      }
      uuid = ReadUuid(*row.get());
    }

    services.Reset();
    locator.Reset();
    rows.Reset();
  }

  // On Windows wchar_t holds UTF-16 units.
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return NarrowFromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(uuid.data()), uuid.size()));
}

std::string HardwareInfo::QueryProductUuid() {
  return QueryProductUuidWith(&QueryProductRows);
}
