/*
 * Exercises brenvo::SourceMgr, which holds text buffers and translates between pointers into them
 * and line and column numbers. Buffers are added from strings or mapped from a file descriptor,
 * and the returned id is then used to fetch text and names. Locations are plain pointers into the
 * stored text, so the tests form them from getBufferText and not from the string they passed in.
 * An id of 0 stands for no buffer.
 */
#include "brenvo/SourceMgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(SourceMgrTest, LineAndColumn) {
  brenvo::SourceMgr mgr;
  unsigned id = mgr.addBuffer(brenvo::StringRef("ab\ncd\r\n\nlast"), "file.ir");
  brenvo::StringRef text = mgr.getBufferText(id);
  struct Case {
    size_t offset;
    unsigned line, column;
    const char *lineText;
  };
  const Case cases[] = {{0, 1, 1, "ab"}, {2, 1, 3, "ab"},   {3, 2, 1, "cd"},   {5, 2, 3, "cd"},
                        {7, 3, 1, ""},   {8, 4, 1, "last"}, {12, 4, 5, "last"}};
  for (const Case &c : cases) {
    brenvo::SMLoc loc = brenvo::SMLoc::getFromPointer(text.data() + c.offset);
    EXPECT_EQ(mgr.findBufferContaining(loc), id);
    auto [line, column] = mgr.getLineAndColumn(loc);
    EXPECT_EQ(line, c.line) << c.offset;
    EXPECT_EQ(column, c.column) << c.offset;
    EXPECT_EQ(mgr.getLineText(loc), c.lineText) << c.offset;
    EXPECT_EQ(mgr.getLocForLineAndColumn(id, c.line, c.column), loc) << c.offset;
  }
  EXPECT_EQ(mgr.getBufferName(id), "file.ir");
  EXPECT_EQ(mgr.getLineText(id, 5), "");
  EXPECT_FALSE(mgr.getLocForLineAndColumn(id, 9, 1).isValid());

  // A pointer outside the buffers gives id 0 and position (0, 0), which cannot be mistaken for a
  // real position because lines and columns start at 1.
  const char other[] = "elsewhere";
  EXPECT_EQ(mgr.findBufferContaining(brenvo::SMLoc::getFromPointer(other)), 0u);
  EXPECT_EQ(mgr.getLineAndColumn(brenvo::SMLoc::getFromPointer(other)),
            (std::pair<unsigned, unsigned>(0, 0)));
  EXPECT_EQ(mgr.getLineAndColumn(brenvo::SMLoc()), (std::pair<unsigned, unsigned>(0, 0)));
}

TEST(SourceMgrTest, SeveralBuffersAndEmptyBuffer) {
  brenvo::SourceMgr mgr;
  unsigned a = mgr.addBuffer(brenvo::StringRef("x\ny"), "a");
  unsigned b = mgr.addBuffer(std::string(), "b");
  EXPECT_NE(a, b);
  brenvo::StringRef bt = mgr.getBufferText(b);
  brenvo::SMLoc start = brenvo::SMLoc::getFromPointer(bt.data());
  EXPECT_EQ(mgr.getLineAndColumn(start), (std::pair<unsigned, unsigned>(1, 1)));
  brenvo::StringRef at = mgr.getBufferText(a);
  EXPECT_EQ(mgr.getLineAndColumn(brenvo::SMLoc::getFromPointer(at.data() + 2)),
            (std::pair<unsigned, unsigned>(2, 1)));
}

} // namespace

namespace {

// A file of `text` in the temporary directory, removed at the end of the test.
struct TempFile {
  explicit TempFile(const std::string &text) {
    // The process id keeps parallel test processes apart, and the counter keeps files within one
    // process apart.
    path = "/tmp/ozrel-sourcemgr-" + std::to_string(::getpid()) + "-" + std::to_string(next++);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
  static inline int next = 0;
};

TEST(SourceMgrTest, MappedFileReadsLikeACopy) {
  // One size ends inside a page, one exactly at a page boundary.
  for (size_t size : {size_t(70000), size_t(4096 * 20)}) {
    std::string text;
    for (unsigned line = 1; text.size() < size; ++line)
      text += "line " + std::to_string(line) + "\n";
    // The loop stops at or past the wanted size, so the cut may fall in the middle of the last
    // line.
    text.resize(size);
    TempFile file(text);
    brenvo::SourceMgr mgr;
    int fd = ::open(file.path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The descriptor is closed right after this call, so the checks below need the buffer to
    // outlive it.
    unsigned id = mgr.addMappedFile(fd, text.size(), "mapped.ir");
    ::close(fd);
    ASSERT_NE(id, 0u);
    brenvo::StringRef mapped = mgr.getBufferText(id);
    EXPECT_EQ(mapped, brenvo::StringRef(text)) << size;
    EXPECT_EQ(mgr.getBufferName(id), "mapped.ir");
    brenvo::SMLoc last = brenvo::SMLoc::getFromPointer(mapped.data() + mapped.size() - 1);
    EXPECT_EQ(mgr.findBufferContaining(last), id);
    // The search starts one before the last character, so a newline that ends the text is not
    // taken for the start of a further, empty line.
    size_t lastLineStart = text.rfind('\n', text.size() - 2) + 1;
    EXPECT_EQ(mgr.getLineText(last), brenvo::StringRef(text).drop_front(lastLineStart).rtrim());
    EXPECT_EQ(mgr.getLineAndColumn(brenvo::SMLoc::getFromPointer(mapped.data() + 7 + 5)),
              (std::pair<unsigned, unsigned>(2, 6)));
  }
}

// A file of size zero and a pipe cannot be mapped. The call reports this with id 0 and must leave
// no half-added buffer behind, so that the caller can read the input some other way.
TEST(SourceMgrTest, UnmappableFilesAreLeftToTheCaller) {
  brenvo::SourceMgr mgr;
  TempFile empty("");
  int fd = ::open(empty.path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(mgr.addMappedFile(fd, 0, "empty"), 0u);
  ::close(fd);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  EXPECT_EQ(mgr.addMappedFile(pipeEnds[0], 4096, "pipe"), 0u);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  EXPECT_EQ(mgr.getNumBuffers(), 0u);
}

} // namespace
