#ifndef BRENVO_SOURCEMGR_H
#define BRENVO_SOURCEMGR_H

#include "brenvo/StringRef.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace brenvo {

/// A position in a source buffer: a pointer to its character, or null when unknown.
class SMLoc {
public:
  /// An invalid position.
  constexpr SMLoc() = default;

  /// Wraps a pointer into a buffer held by a SourceMgr.
  static SMLoc getFromPointer(const char *ptr) {
    SMLoc loc;
    loc.ptr = ptr;
    return loc;
  }

  /// The character the position names.
  const char *getPointer() const { return ptr; }
  /// True when the position names a character.
  bool isValid() const { return ptr != nullptr; }

  /// Positions compare by address.
  bool operator==(const SMLoc &other) const { return ptr == other.ptr; }
  /// Positions compare by address.
  bool operator!=(const SMLoc &other) const { return ptr != other.ptr; }

private:
  const char *ptr = nullptr;
};

/// A half-open range [start, end) of positions in one buffer.
struct SMRange {
  /// First character of the range.
  SMLoc start;
  /// One past the last character of the range.
  SMLoc end;
};

/// Owns source buffers and maps positions in them to buffer name, line and column.
class SourceMgr {
public:
  /// An empty manager.
  SourceMgr();
  /// Frees the buffers; positions into them become dangling.
  ~SourceMgr();
  SourceMgr(const SourceMgr &) = delete;
  SourceMgr &operator=(const SourceMgr &) = delete;

  /// Takes a copy of `contents` under `name`; returns the buffer's id (1-based).
  unsigned addBuffer(StringRef contents, StringRef name);
  /// Takes ownership of `contents` without copying it; returns the buffer's id.
  unsigned addBuffer(std::string &&contents, StringRef name);
  /// Maps the first `size` bytes of the open file `fd` read-only as a buffer, without reading
  /// them; returns its id, or 0 when the file cannot be mapped (the caller then reads it). The
  /// file must not shrink while the manager lives.
  unsigned addMappedFile(int fd, size_t size, StringRef name);

  /// Number of buffers held.
  unsigned getNumBuffers() const { return static_cast<unsigned>(buffers.size()); }
  /// The text of a buffer; the view stays valid as long as the manager.
  StringRef getBufferText(unsigned id) const;
  /// The name a buffer was added under.
  StringRef getBufferName(unsigned id) const;
  /// The id of the buffer that holds `loc` (its end included), or 0 when none does.
  unsigned findBufferContaining(SMLoc loc) const;

  /// 1-based line and column of `loc` in its buffer; (0, 0) when it is in none.
  std::pair<unsigned, unsigned> getLineAndColumn(SMLoc loc) const;
  /// The text of the line holding `loc`, without its line break; empty when unknown.
  StringRef getLineText(SMLoc loc) const;
  /// The text of a 1-based line of a buffer, without its line break; empty past the end.
  StringRef getLineText(unsigned bufferId, unsigned line) const;
  /// The position of a 1-based line and column in a buffer; invalid when out of range.
  SMLoc getLocForLineAndColumn(unsigned bufferId, unsigned line, unsigned column) const;

private:
  struct Buffer;
  const Buffer *getBuffer(unsigned id) const;
  const std::vector<size_t> &getLineStarts(const Buffer &buffer) const;

  std::vector<std::unique_ptr<Buffer>> buffers;
  // Line tables are built on first query; the lock lets diagnostic handlers on
  // several threads ask at once.
  mutable std::mutex lineTableMutex;
};

/// Reads the whole file at `path`, or standard input when `path` is "-", into `contents`;
/// false, with a message naming the file and the reason in `error`, when it cannot be opened or
/// read (`openFailed`, when given, tells which).
bool readFileOrStdin(const std::string &path, std::string &contents, std::string &error,
                     bool *openFailed = nullptr);

} // namespace brenvo

#endif // BRENVO_SOURCEMGR_H
