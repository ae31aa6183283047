#ifndef BRENVO_RAW_OSTREAM_H
#define BRENVO_RAW_OSTREAM_H

#include "brenvo/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace brenvo {

template <typename T>
class SmallVectorImpl;

/// A fast output stream. Buffered streams gather writes and pass them to the sink in
/// large pieces; unbuffered streams pass each write straight through.
class raw_ostream {
public:
  /// Buffering starts on first write; `unbuffered` streams never buffer.
  explicit raw_ostream(bool unbuffered = false) : unbuffered_(unbuffered) {}
  raw_ostream(const raw_ostream &) = delete;
  raw_ostream &operator=(const raw_ostream &) = delete;
  /// Subclasses flush before this runs; the base only frees its buffer.
  virtual ~raw_ostream();

  /// Writes `size` bytes.
  raw_ostream &write(const char *ptr, size_t size) {
    if (static_cast<size_t>(bufEnd_ - bufCur_) >= size) {
      copyToBuffer(ptr, size);
      return *this;
    }
    return writeSlow(ptr, size);
  }
  /// Writes one byte.
  raw_ostream &write(unsigned char c) {
    if (bufCur_ < bufEnd_) {
      *bufCur_++ = static_cast<char>(c);
      return *this;
    }
    char ch = static_cast<char>(c);
    return writeSlow(&ch, 1);
  }

  raw_ostream &operator<<(char c) { return write(static_cast<unsigned char>(c)); }
  raw_ostream &operator<<(const char *str) { return str ? write(str, std::strlen(str)) : *this; }
  raw_ostream &operator<<(StringRef str) { return write(str.data(), str.size()); }
  raw_ostream &operator<<(std::string_view str) { return write(str.data(), str.size()); }
  raw_ostream &operator<<(const std::string &str) { return write(str.data(), str.size()); }
  raw_ostream &operator<<(int n) { return writeSigned(n); }
  raw_ostream &operator<<(long n) { return writeSigned(n); }
  raw_ostream &operator<<(long long n) { return writeSigned(n); }
  raw_ostream &operator<<(unsigned n) { return writeUnsigned(n); }
  raw_ostream &operator<<(unsigned long n) { return writeUnsigned(n); }
  raw_ostream &operator<<(unsigned long long n) { return writeUnsigned(n); }
  /// Doubles print in printf's %g form.
  raw_ostream &operator<<(double d);
  /// Pointers print as 0x and lower-case hexadecimal digits.
  raw_ostream &operator<<(const void *p);

  /// Writes `n` in lower-case hexadecimal without a prefix.
  raw_ostream &write_hex(unsigned long long n);
  /// Writes `str` with `\\`, `"`, newlines and tabs escaped and other non-printable bytes
  /// as `\XX` (two upper-case hexadecimal digits).
  raw_ostream &write_escaped(StringRef str);
  /// Writes `n` spaces.
  raw_ostream &indent(unsigned n);

  /// Passes buffered bytes to the sink.
  void flush() {
    if (bufCur_ != bufStart_)
      flushBuffer();
  }
  /// The number of bytes written so far, buffered ones included.
  uint64_t tell() const { return current_pos() + static_cast<uint64_t>(bufCur_ - bufStart_); }
  /// Streams that share a sink (errs after outs) flush `other` before each of their writes.
  void tie(raw_ostream *other) { tied_ = other; }
  /// Switches to unbuffered output, flushing what is buffered.
  void SetUnbuffered();
  /// Output-colour support is not offered; streams report none.
  bool has_colors() const { return false; }

protected:
  /// Passes bytes to the sink.
  virtual void write_impl(const char *ptr, size_t size) = 0;
  /// The number of bytes the sink has received.
  virtual uint64_t current_pos() const = 0;
  /// The preferred buffer size of a buffered stream.
  virtual size_t preferred_buffer_size() const { return 8192; }

private:
  // Copies `size` bytes, which fit, into the buffer. Most writes are a few bytes long:
  // those take two overlapping fixed-size moves rather than a call to memcpy.
  void copyToBuffer(const char *ptr, size_t size) {
    char *dst = bufCur_;
    bufCur_ += size;
    if (size > 16) {
      std::memcpy(dst, ptr, size);
    } else if (size >= 8) {
      std::memcpy(dst, ptr, 8);
      std::memcpy(dst + size - 8, ptr + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(dst, ptr, 4);
      std::memcpy(dst + size - 4, ptr + size - 4, 4);
    } else if (size) {
      dst[0] = ptr[0];
      dst[size / 2] = ptr[size / 2];
      dst[size - 1] = ptr[size - 1];
    }
  }
  raw_ostream &writeSlow(const char *ptr, size_t size);
  raw_ostream &writeSigned(long long n);
  raw_ostream &writeUnsigned(unsigned long long n);
  void flushBuffer();

  char *bufStart_ = nullptr;
  char *bufEnd_ = nullptr;
  char *bufCur_ = nullptr;
  raw_ostream *tied_ = nullptr;
  bool unbuffered_;
};

/// A stream that appends to a std::string; writes land at once, so str() is always current.
class raw_string_ostream : public raw_ostream {
public:
  /// Appends to `str`, which must outlive the stream.
  explicit raw_string_ostream(std::string &str) : raw_ostream(/*unbuffered=*/true), str_(str) {}
  /// The string written to.
  std::string &str() { return str_; }

private:
  void write_impl(const char *ptr, size_t size) override;
  uint64_t current_pos() const override { return str_.size(); }

  std::string &str_;
};

/// A stream that appends to a small vector of characters; writes land at once.
class raw_svector_ostream : public raw_ostream {
public:
  /// Appends to `vec`, which must outlive the stream.
  explicit raw_svector_ostream(SmallVectorImpl<char> &vec)
      : raw_ostream(/*unbuffered=*/true), vec_(vec) {}
  /// The characters written, viewed in place.
  StringRef str() const;

private:
  void write_impl(const char *ptr, size_t size) override;
  uint64_t current_pos() const override;

  SmallVectorImpl<char> &vec_;
};

/// A buffered stream over a file descriptor.
class raw_fd_ostream : public raw_ostream {
public:
  /// Opens (creating or truncating) `filename` for writing; "-" is standard output.
  /// On failure `ec` is set and writes are dropped.
  raw_fd_ostream(StringRef filename, std::error_code &ec);
  /// Writes to an open descriptor, closing it at the end when `shouldClose`.
  raw_fd_ostream(int fd, bool shouldClose, bool unbuffered = false);
  /// Flushes, then closes the descriptor when it owns it.
  ~raw_fd_ostream() override;

  /// Flushes and closes the descriptor now.
  void close();
  /// True once a write or open has failed.
  bool has_error() const { return static_cast<bool>(error_); }
  /// The first error met, if any.
  std::error_code error() const { return error_; }
  /// Forgets a recorded error.
  void clear_error() { error_ = std::error_code(); }

private:
  void write_impl(const char *ptr, size_t size) override;
  uint64_t current_pos() const override { return pos_; }

  int fd_;
  bool shouldClose_;
  uint64_t pos_ = 0;
  std::error_code error_;
};

/// A stream that discards everything.
class raw_null_ostream : public raw_ostream {
public:
  raw_null_ostream() : raw_ostream(/*unbuffered=*/true) {}

private:
  void write_impl(const char *, size_t size) override { pos_ += size; }
  uint64_t current_pos() const override { return pos_; }

  uint64_t pos_ = 0;
};

/// Standard output, buffered; flushed at exit and before each write to errs().
raw_ostream &outs();
/// Standard error, unbuffered.
raw_ostream &errs();
/// A stream that discards everything.
raw_ostream &nulls();

} // namespace brenvo

#endif // BRENVO_RAW_OSTREAM_H
