#include "brenvo/SourceMgr.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include <sys/mman.h>
#include <sys/stat.h>

namespace brenvo {

struct SourceMgr::Buffer {
  // The text is `owned`, or a read-only mapping of a file that is unmapped with the buffer.
  std::string owned;
  StringRef text;
  void *mapping = nullptr;
  size_t mappingSize = 0;
  std::string name;
  // Offsets of the first character of each line; empty until first asked for.
  mutable std::vector<size_t> lineStarts;
  mutable bool lineStartsBuilt = false;
};

SourceMgr::SourceMgr() = default;
SourceMgr::~SourceMgr() {
  for (const std::unique_ptr<Buffer> &buffer : buffers)
    if (buffer->mapping)
      ::munmap(buffer->mapping, buffer->mappingSize);
}

unsigned SourceMgr::addBuffer(StringRef contents, StringRef name) {
  return addBuffer(std::string(contents.data(), contents.size()), name);
}

unsigned SourceMgr::addBuffer(std::string &&contents, StringRef name) {
  auto buffer = std::make_unique<Buffer>();
  buffer->owned = std::move(contents);
  buffer->text = StringRef(buffer->owned.data(), buffer->owned.size());
  buffer->name = std::string(name.data(), name.size());
  buffers.push_back(std::move(buffer));
  return static_cast<unsigned>(buffers.size());
}

unsigned SourceMgr::addMappedFile(int fd, size_t size, StringRef name) {
  if (size == 0)
    return 0;
  // Populated at once: the pages are most likely cached, and one call maps them all.
  void *mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (mapping == MAP_FAILED)
    return 0;
  auto buffer = std::make_unique<Buffer>();
  buffer->mapping = mapping;
  buffer->mappingSize = size;
  buffer->text = StringRef(static_cast<const char *>(mapping), size);
  buffer->name = std::string(name.data(), name.size());
  buffers.push_back(std::move(buffer));
  return static_cast<unsigned>(buffers.size());
}

const SourceMgr::Buffer *SourceMgr::getBuffer(unsigned id) const {
  if (id == 0 || id > buffers.size())
    return nullptr;
  return buffers[id - 1].get();
}

StringRef SourceMgr::getBufferText(unsigned id) const {
  const Buffer *buffer = getBuffer(id);
  if (!buffer)
    return StringRef();
  return StringRef(buffer->text.data(), buffer->text.size());
}

StringRef SourceMgr::getBufferName(unsigned id) const {
  const Buffer *buffer = getBuffer(id);
  if (!buffer)
    return StringRef();
  return StringRef(buffer->name.data(), buffer->name.size());
}

unsigned SourceMgr::findBufferContaining(SMLoc loc) const {
  if (!loc.isValid())
    return 0;
  std::less_equal<const char *> le;
  for (size_t i = 0, e = buffers.size(); i != e; ++i) {
    const char *begin = buffers[i]->text.data();
    const char *end = begin + buffers[i]->text.size();
    if (le(begin, loc.getPointer()) && le(loc.getPointer(), end))
      return static_cast<unsigned>(i + 1);
  }
  return 0;
}

const std::vector<size_t> &SourceMgr::getLineStarts(const Buffer &buffer) const {
  std::lock_guard<std::mutex> lock(lineTableMutex);
  if (!buffer.lineStartsBuilt) {
    const char *data = buffer.text.data();
    size_t size = buffer.text.size();
    buffer.lineStarts.push_back(0);
    for (const char *p = data, *end = data + size;;) {
      p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (!p)
        break;
      ++p;
      buffer.lineStarts.push_back(static_cast<size_t>(p - data));
    }
    buffer.lineStartsBuilt = true;
  }
  return buffer.lineStarts;
}

std::pair<unsigned, unsigned> SourceMgr::getLineAndColumn(SMLoc loc) const {
  unsigned id = findBufferContaining(loc);
  if (!id)
    return {0, 0};
  const Buffer &buffer = *buffers[id - 1];
  const std::vector<size_t> &starts = getLineStarts(buffer);
  size_t offset = static_cast<size_t>(loc.getPointer() - buffer.text.data());
  // The last line start not after the offset.
  auto it = std::upper_bound(starts.begin(), starts.end(), offset);
  size_t lineIndex = static_cast<size_t>(it - starts.begin()) - 1;
  return {static_cast<unsigned>(lineIndex + 1),
          static_cast<unsigned>(offset - starts[lineIndex] + 1)};
}

StringRef SourceMgr::getLineText(SMLoc loc) const {
  unsigned id = findBufferContaining(loc);
  if (!id)
    return StringRef();
  return getLineText(id, getLineAndColumn(loc).first);
}

StringRef SourceMgr::getLineText(unsigned bufferId, unsigned line) const {
  const Buffer *buffer = getBuffer(bufferId);
  if (!buffer || line == 0)
    return StringRef();
  const std::vector<size_t> &starts = getLineStarts(*buffer);
  if (line > starts.size())
    return StringRef();
  size_t begin = starts[line - 1];
  size_t end = line < starts.size() ? starts[line] - 1 : buffer->text.size();
  // A CRLF line break leaves its '\r' out of the line.
  if (end > begin && buffer->text[end - 1] == '\r')
    --end;
  return StringRef(buffer->text.data() + begin, end - begin);
}

SMLoc SourceMgr::getLocForLineAndColumn(unsigned bufferId, unsigned line, unsigned column) const {
  const Buffer *buffer = getBuffer(bufferId);
  if (!buffer || line == 0 || column == 0)
    return SMLoc();
  const std::vector<size_t> &starts = getLineStarts(*buffer);
  if (line > starts.size())
    return SMLoc();
  size_t lineEnd = line < starts.size() ? starts[line] : buffer->text.size();
  size_t offset = starts[line - 1] + (column - 1);
  if (offset > lineEnd)
    return SMLoc();
  return SMLoc::getFromPointer(buffer->text.data() + offset);
}

namespace {
// Reads a whole stream; false with errno set when reading fails.
bool readAll(std::FILE *file, std::string &contents) {
  char chunk[1 << 16];
  while (true) {
    size_t n = std::fread(chunk, 1, sizeof(chunk), file);
    contents.append(chunk, n);
    if (n < sizeof(chunk))
      return !std::ferror(file);
  }
}
} // namespace

bool readFileOrStdin(const std::string &path, std::string &contents, std::string &error,
                     bool *openFailed) {
  if (openFailed)
    *openFailed = false;
  if (path == "-") {
    if (readAll(stdin, contents))
      return true;
    error = std::string("cannot read standard input: ") + std::strerror(errno);
    return false;
  }
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = "cannot open input file '" + path + "': " + std::strerror(errno);
    if (openFailed)
      *openFailed = true;
    return false;
  }
  // A regular file is read straight into the string at its size, without a bounce buffer;
  // what follows (a file that grew meanwhile) and anything else (a pipe, a device, a directory,
  // which seeks to a meaningless end) is read to its end, and a read error names the reason.
  bool ok = true;
  struct stat status;
  if (::fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    contents.resize(size_t(status.st_size));
    size_t got = std::fread(contents.data(), 1, contents.size(), file);
    contents.resize(got);
    ok = got == size_t(status.st_size) || !std::ferror(file);
  }
  if (ok && !std::feof(file))
    ok = readAll(file, contents);
  int savedErrno = errno;
  std::fclose(file);
  if (!ok)
    error = "cannot read input file '" + path + "': " + std::strerror(savedErrno);
  return ok;
}

} // namespace brenvo
