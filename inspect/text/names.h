// The names of an enumeration's values, in a table indexed by the values, so
// that a name cannot be missing: the table's size is checked where it is
// written.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

template <typename Enum, std::size_t N>
constexpr std::string_view NameOf(const std::array<std::string_view, N>& names, Enum value) {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? names[index] : std::string_view("unknown");
}
