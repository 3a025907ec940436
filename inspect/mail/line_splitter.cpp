#include "inspect/mail/line_splitter.h"

#include <cstring>

void LineSplitter::Feed(std::string_view bytes, LineConsumer& consumer) {
  while (!bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    if (found == nullptr) {
      Carry(bytes, consumer);
      return;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    if (carry_->empty() && !carry_started_) {
      Deliver(WithoutCr(bytes.substr(0, length)), true, consumer);
    } else {
      Carry(bytes.substr(0, length), consumer);
      Deliver(WithoutCr(*carry_), !carry_started_, consumer);
      carry_->clear();
      carry_started_ = false;
    }
    bytes.remove_prefix(length + 1);
  }
}

void LineSplitter::End(LineConsumer& consumer) {
  if (carry_started_ || !carry_->empty()) {
    Deliver(WithoutCr(*carry_), !carry_started_, consumer);
    carry_->clear();
    carry_started_ = false;
  }
}

// Holds the start of a line whose end has not come yet; passes a long one on
// in pieces, keeping at least its last byte (a CR before the LF).
void LineSplitter::Carry(std::string_view bytes, LineConsumer& consumer) {
  carry_->append(bytes);
  while (carry_->size() > kLinePiece) {
    const std::string_view piece = std::string_view(*carry_).substr(0, kLinePiece);
    if (carry_started_) {
      consumer.LineRest(piece, false);
    } else {
      ++line_number_;
      consumer.LineStart(piece, false);
    }
    carry_started_ = true;
    carry_->erase(0, kLinePiece);
  }
}
