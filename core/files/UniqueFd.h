// The one owner of every file descriptor of the file layer.
#pragma once

namespace slimora::detail {

// A file descriptor that is closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Closes the descriptor, if any, and leaves errno as it was, so that a
  // failure reported after the close still gives the reason of the call that
  // failed.
  void Reset() noexcept;

  // Closes the descriptor and tells whether the close went through: on a
  // network file system, a close can be the first to report bytes that never
  // arrived. The descriptor is gone either way; false leaves the close's
  // reason in errno.
  bool Close() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace slimora::detail
