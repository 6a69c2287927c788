// The failures of the slimming core. Each carries the final text that the
// user is shown (UTF-8); the file name of a file failure is filled in here.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <utility>

namespace slimora {

// Base of every failure the program reports.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Base of the file failures.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// A file cannot be opened for reading.
class EFOpenError : public EStreamError {
 public:
  explicit EFOpenError(const std::string& fileName);
};

// A file cannot be created or replaced.
class EFCreateError : public EStreamError {
 public:
  explicit EFCreateError(const std::string& fileName);
};

class EFilerError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Writing a file failed or took fewer bytes than it was given.
class EWriteError : public EFilerError {
 public:
  EWriteError();
};

// The text holder refused a text (it is larger than the holder can take).
class EInvalidOperation : public Exception {
 public:
  EInvalidOperation();
};

class EHeapException : public Exception {
 public:
  using Exception::Exception;
};

// Memory for a text or for a file's bytes cannot be had.
class EOutOfMemory : public EHeapException {
 public:
  EOutOfMemory();
};

// Runs `work` and turns an exhausted heap into EOutOfMemory.
template <class Work>
decltype(auto) GuardMemory(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

}  // namespace slimora
