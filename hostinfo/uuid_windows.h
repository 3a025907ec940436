// The WMI query of the product UUID, with the query of the rows passed in, so
// that a WMI service that does not answer can be stood in for in the tests.
// The program itself goes through HardwareInfo::QueryProductUuid.
#pragma once

#include <objbase.h>
#include <wbemidl.h>

#include <string>

// Starts the query of Win32_ComputerSystemProduct on `services` and gives its
// rows in `rows`.
using ProductRowsQuery = HRESULT (*)(IWbemServices& services, IEnumWbemClassObject** rows);

// The program's: IWbemServices::ExecQuery, forward-only and returning at once,
// so that waiting for the rows is bounded by kWmiRowTimeoutMs.
HRESULT QueryProductRows(IWbemServices& services, IEnumWbemClassObject** rows);

// How long to wait for each row, in milliseconds. A broken WMI service would
// otherwise keep the program, and the console a user started it in, waiting
// for ever.
inline constexpr LONG kWmiRowTimeoutMs = 30'000;

// HardwareInfo::QueryProductUuid with the query passed in. A row that does
// not come within kWmiRowTimeoutMs, and a failing enumeration, fail the query
// like every other COM step: FingerprintException with the WMI-failure
// message, after every interface is released and COM is left.
std::string QueryProductUuidWith(ProductRowsQuery query_rows);
