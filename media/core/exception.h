#pragma once
// The class library's exception family. Everything the program raises derives from Exception;
// the one guard in app/ catches Exception and shows its message in the error display.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  // UTF-8 text, shown as it stands (the error display adds the full stop).
  const std::string& Message() const { return message_; }

 private:
  // runtime_error keeps its own copy, but Message() reads better at the call sites.
  std::string message_ = what();
};

// Raised by the class library when the system runs short, e.g. no timer to be had.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};
