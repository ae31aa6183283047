/*
 * Collects output in a buffer and hands it to write_impl, which the string, vector and descriptor
 * streams implement as an append or as system writes. The number and escape formatters build their
 * characters in small local arrays and pass them to write. A stream tied to another flushes that
 * one before its own bytes go out, which keeps the two in order. Descriptor failures do not show
 * in the write calls: the first one is kept in error_ and later ones do not replace it.
 */
#include "brenvo/raw_ostream.h"

#include "brenvo/SmallVector.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace brenvo {

// Does not flush: the derived part is already gone, so its write_impl can no longer be called. A
// derived stream that buffers must flush in its own destructor.
raw_ostream::~raw_ostream() {
  delete[] bufStart_;
}

void raw_ostream::SetUnbuffered() {
  // Pending bytes must go out before their buffer is freed.
  flush();
  delete[] bufStart_;
  bufStart_ = bufEnd_ = bufCur_ = nullptr;
  unbuffered_ = true;
}

void raw_ostream::flushBuffer() {
  if (tied_)
    tied_->flush();
  size_t n = static_cast<size_t>(bufCur_ - bufStart_);
  write_impl(bufStart_, n);
  bufCur_ = bufStart_;
}

raw_ostream &raw_ostream::writeSlow(const char *ptr, size_t size) {
  if (unbuffered_) {
    if (tied_)
      tied_->flush();
    if (size)
      write_impl(ptr, size);
    return *this;
  }
  // The buffer is allocated on the first buffered write, so a stream that is never written to
  // costs no memory.
  if (!bufStart_) {
    size_t cap = std::max<size_t>(preferred_buffer_size(), 64);
    bufStart_ = new char[cap];
    bufCur_ = bufStart_;
    bufEnd_ = bufStart_ + cap;
    if (size <= cap) {
      std::memcpy(bufCur_, ptr, size);
      bufCur_ += size;
      return *this;
    }
  }
  // The buffer is full or the write is larger than it: flush, then either buffer the
  // piece or pass a large one straight through.
  flush();
  // The buffer is empty by now. A piece of exactly its capacity is not copied but written
  // directly.
  size_t cap = static_cast<size_t>(bufEnd_ - bufStart_);
  if (size < cap) {
    std::memcpy(bufCur_, ptr, size);
    bufCur_ += size;
  } else {
    // This write bypasses flushBuffer, so the tied stream has to be flushed here as well.
    if (tied_)
      tied_->flush();
    write_impl(ptr, size);
  }
  return *this;
}

namespace {

// The decimal digits of 00 to 99, two by two.
const char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233"
                           "34353637383940414243444546474849505152535455565758596061626364656667"
                           "6869707172737475767778798081828384858687888990919293949596979899";

} // namespace

raw_ostream &raw_ostream::writeUnsigned(unsigned long long n) {
  if (n < 10)
    return write(static_cast<unsigned char>('0' + n));
  // Two digits per step, in 32-bit arithmetic once the number fits: numbers
  // are mostly short, but there are many of them.
  char buf[24];
  // Digits are filled in from the end backwards; the largest 64-bit value has 20, so 24 bytes
  // suffice.
  char *end = buf + sizeof(buf), *p = end;
  while (n > UINT32_MAX) {
    unsigned pair = static_cast<unsigned>(n % 100);
    n /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
  }
  uint32_t m = static_cast<uint32_t>(n);
  // For 12345 this stores "45", then "23", and leaves 1 for the single-digit branch below.
  while (m >= 100) {
    uint32_t pair = m % 100;
    m /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
  }
  // A last value below 10 is written as one digit, since its table pair would add a leading zero.
  if (m >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * m, 2);
  } else {
    *--p = static_cast<char>('0' + m);
  }
  return write(p, static_cast<size_t>(end - p));
}

raw_ostream &raw_ostream::writeSigned(long long n) {
  if (n >= 0)
    return writeUnsigned(static_cast<unsigned long long>(n));
  write(static_cast<unsigned char>('-'));
  // Negate in unsigned arithmetic so that the most negative value does not overflow.
  return writeUnsigned(0ULL - static_cast<unsigned long long>(n));
}

raw_ostream &raw_ostream::write_hex(unsigned long long n) {
  char buf[20];
  char *end = buf + sizeof(buf), *p = end;
  // The body runs at least once, so zero prints as "0". A 64-bit value needs at most 16 digits.
  do {
    *--p = "0123456789abcdef"[n & 15];
    n >>= 4;
  } while (n);
  return write(p, static_cast<size_t>(end - p));
}

raw_ostream &raw_ostream::operator<<(double d) {
  char buf[64];
  // %g keeps six significant digits, so 1234567 prints as 1.23457e+06.
  int n = std::snprintf(buf, sizeof(buf), "%g", d);
  return write(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

raw_ostream &raw_ostream::operator<<(const void *p) {
  write("0x", 2);
  return write_hex(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
}

raw_ostream &raw_ostream::write_escaped(StringRef str) {
  for (char c : str) {
    switch (c) {
    case '\\':
      write("\\\\", 2);
      break;
    case '"':
      write("\\\"", 2);
      break;
    case '\n':
      write("\\n", 2);
      break;
    case '\t':
      write("\\t", 2);
      break;
    default: {
      // Unsigned, so that a byte above 0x7f gives a valid index into the hex digits.
      unsigned char u = static_cast<unsigned char>(c);
      if (u >= 0x20 && u < 0x7f) {
        write(u);
      } else {
        // Other bytes become a backslash and two hex digits: 0x1b is written as \1B. Multi-byte
        // UTF-8 characters are escaped byte by byte.
        char esc[3] = {'\\', "0123456789ABCDEF"[u >> 4], "0123456789ABCDEF"[u & 15]};
        write(esc, 3);
      }
    }
    }
  }
  return *this;
}

raw_ostream &raw_ostream::indent(unsigned n) {
  static const char spaces[] = "                                                                ";
  const unsigned chunk = sizeof(spaces) - 1;
  while (n > chunk) {
    write(spaces, chunk);
    n -= chunk;
  }
  return write(spaces, n);
}

void raw_string_ostream::write_impl(const char *ptr, size_t size) {
  str_.append(ptr, size);
}

void raw_svector_ostream::write_impl(const char *ptr, size_t size) {
  vec_.append(ptr, ptr + size);
}

uint64_t raw_svector_ostream::current_pos() const {
  // Counts whatever the vector holds, including elements that were there before this stream.
  return vec_.size();
}

StringRef raw_svector_ostream::str() const {
  return StringRef(vec_.data(), vec_.size());
}

raw_fd_ostream::raw_fd_ostream(StringRef filename, std::error_code &ec)
    : raw_ostream(false), fd_(-1), shouldClose_(false) {
  ec = std::error_code();
  // "-" selects standard output, which is left open because shouldClose_ stays false.
  if (filename == "-") {
    fd_ = 1;
    return;
  }
  std::string path = filename.str();
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  // On failure fd_ stays -1, so later writes are dropped and the caller learns of it through `ec`.
  if (fd < 0) {
    ec = std::error_code(errno, std::generic_category());
    error_ = ec;
    return;
  }
  fd_ = fd;
  shouldClose_ = true;
}

raw_fd_ostream::raw_fd_ostream(int fd, bool shouldClose, bool unbuffered)
    : raw_ostream(unbuffered), fd_(fd), shouldClose_(shouldClose) {}

raw_fd_ostream::~raw_fd_ostream() {
  if (fd_ >= 0) {
    // Must happen here, while write_impl of this class can still be called and the descriptor is
    // open.
    flush();
    if (shouldClose_)
      ::close(fd_);
  }
}

void raw_fd_ostream::close() {
  if (fd_ < 0)
    return;
  // Flushing comes before fd_ is reset, since write_impl discards data once it is negative. A
  // second close does nothing.
  flush();
  if (shouldClose_ && ::close(fd_) != 0 && !error_)
    error_ = std::error_code(errno, std::generic_category());
  fd_ = -1;
}

void raw_fd_ostream::write_impl(const char *ptr, size_t size) {
  // Advances by the full size even when the bytes are dropped or the write fails.
  pos_ += size;
  if (fd_ < 0)
    return;
  // The system may accept only part of the data, so the loop continues with the rest.
  while (size > 0) {
    ssize_t n = ::write(fd_, ptr, size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      if (!error_)
        error_ = std::error_code(errno, std::generic_category());
      return;
    }
    ptr += n;
    size -= static_cast<size_t>(n);
  }
}

raw_ostream &outs() {
  // Created on first use; its destructor flushes what is still buffered at normal exit.
  static raw_fd_ostream stream(1, /*shouldClose=*/false);
  return stream;
}

raw_ostream &errs() {
  static raw_fd_ostream *stream = [] {
    // outs() exists first so that it outlives the stream tied to it.
    raw_ostream &out = outs();
    // Unbuffered, so messages appear at once, each after the pending standard output.
    static raw_fd_ostream s(2, /*shouldClose=*/false, /*unbuffered=*/true);
    s.tie(&out);
    return &s;
  }();
  return *stream;
}

raw_ostream &nulls() {
  static raw_null_ostream stream;
  return stream;
}

} // namespace brenvo
