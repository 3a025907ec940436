// A small writer of compact JSON, for fingerprint-inspect's --json output:
// one document on one line, members in the order they are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// `text` as a JSON string, quotes included. Bytes that are not valid UTF-8
// become U+FFFD, so the document stays valid whatever a file name holds.
std::string JsonQuote(std::string_view text);

class JsonWriter {
 public:
  JsonWriter& BeginObject() { return Open('{'); }
  JsonWriter& EndObject() { return Close('}'); }
  JsonWriter& BeginArray() { return Open('['); }
  JsonWriter& EndArray() { return Close(']'); }

  JsonWriter& Key(std::string_view key) {
    Separate();
    text_ += JsonQuote(key);
    text_ += ':';
    after_key_ = true;
    return *this;
  }
  JsonWriter& String(std::string_view value) {
    Separate();
    text_ += JsonQuote(value);
    return *this;
  }
  JsonWriter& Number(std::uint64_t value) {
    Separate();
    text_ += std::to_string(value);
    return *this;
  }
  JsonWriter& Bool(bool value) {
    Separate();
    text_ += value ? "true" : "false";
    return *this;
  }
  JsonWriter& Null() {
    Separate();
    text_ += "null";
    return *this;
  }
  // A line number, or null for "no particular line".
  JsonWriter& Line(std::size_t line) { return line == 0 ? Null() : Number(line); }
  JsonWriter& Strings(const std::vector<std::string>& values) {
    BeginArray();
    for (const std::string& value : values) {
      String(value);
    }
    return EndArray();
  }

  std::string Finish() { return std::move(text_) + "\n"; }

 private:
  JsonWriter& Open(char bracket) {
    Separate();
    text_ += bracket;
    first_.push_back(true);
    return *this;
  }
  JsonWriter& Close(char bracket) {
    text_ += bracket;
    first_.pop_back();
    return *this;
  }
  // A comma before every value of an array or member of an object but the
  // first; none between a key and its value.
  void Separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_.empty()) {
      if (!first_.back()) {
        text_ += ',';
      }
      first_.back() = false;
    }
  }

  std::string text_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

// The version of fingerprint-inspect's JSON shapes, raised only if a field
// ever changes meaning: fields are only ever added.
inline constexpr int kJsonFormat = 1;

// Opens a document of the tool's: {"format":1,"command":COMMAND, with null
// for an empty COMMAND (a command line that did not get that far).
void BeginDocument(JsonWriter& json, std::string_view command);
