#include "brenvo/ErrorHandling.h"

#include "brenvo/raw_ostream.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace brenvo {

namespace {

/// Writes straight to the descriptor: the process is about to end and must not
/// depend on any stream's state.
void writeAll(int fd, const std::string &text) {
  const char *p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0)
      return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

} // namespace

void report_fatal_error(StringRef msg) {
  outs().flush();
  std::string text = "fatal error: ";
  text += msg;
  text += '\n';
  writeAll(2, text);
  std::_Exit(1);
}

void report_fatal_error(const char *msg) {
  report_fatal_error(StringRef(msg));
}

void report_fatal_error(const std::string &msg) {
  report_fatal_error(StringRef(msg));
}

void unreachable_internal(const char *msg, const char *file, unsigned line) {
  outs().flush();
  std::string text = "UNREACHABLE executed at ";
  text += file ? file : "?";
  text += ':';
  text += std::to_string(line);
  if (msg) {
    text += ": ";
    text += msg;
  }
  text += '\n';
  writeAll(2, text);
  std::abort();
}

} // namespace brenvo
