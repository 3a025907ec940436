// The program's own error types. Only the entry point catches, and it reports
// every error the same way: its message on one line of standard error.
#pragma once

#include <exception>
#include <string>
#include <utility>

class LicenseException : public std::exception {
 public:
  explicit LicenseException(std::string message) noexcept : message_(std::move(message)) {}

  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A host identifier could not be obtained.
class FingerprintException : public LicenseException {
 public:
  using LicenseException::LicenseException;
};
