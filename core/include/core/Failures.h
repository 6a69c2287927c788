// The failures of the slimming core. Each carries the final text that the
// user is shown (UTF-8); the file name of a file failure is filled in here.
// They also carry what a command line says in its own words: the file
// failures their file, and each the system's reason, where there is one.
#pragma once

#include <cerrno>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace slimora {

// Base of every failure the program reports.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message, int reason = 0)
      : message_(std::move(message)), reason_(reason) {}

  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  // The errno of the system call that failed, or a fitting one where the
  // program refused by its own rule; 0 where no system reason applies. The
  // window's messages leave it out.
  int Reason() const noexcept { return reason_; }

 private:
  std::string message_;
  int reason_;
};

// Base of the file failures.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
  EStreamError(std::string message, std::string fileName, int reason)
      : Exception(std::move(message), reason), fileName_(std::move(fileName)) {}

  // The file the message names; empty for a failure that names none.
  const std::string& FileName() const noexcept { return fileName_; }

 private:
  std::string fileName_;
};

// The file failures take errno as it is where they are made, which a throw
// right after the failed call leaves as that call set it; a throw for a rule
// of the program's own, after which errno tells nothing, names its reason.

// A file cannot be opened for reading.
class EFOpenError : public EStreamError {
 public:
  explicit EFOpenError(const std::string& fileName, int reason = errno);
};

// A file cannot be created or replaced.
class EFCreateError : public EStreamError {
 public:
  explicit EFCreateError(const std::string& fileName, int reason = errno);
};

// A file's bytes hold a NUL, which no document text can hold.
class ENulByteError : public EStreamError {
 public:
  explicit ENulByteError(const std::string& fileName);

 protected:
  ENulByteError(std::string message, const std::string& fileName)
      : EStreamError(std::move(message), fileName, 0) {}
};

// The same for a UTF-16 text, whose units may hold NUL bytes: it holds a
// U+0000 unit.
class ENulUnitError : public ENulByteError {
 public:
  explicit ENulUnitError(const std::string& fileName);
};

class EFilerError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Writing a file failed or took fewer bytes than it was given.
class EWriteError : public EFilerError {
 public:
  explicit EWriteError(int reason = errno);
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
