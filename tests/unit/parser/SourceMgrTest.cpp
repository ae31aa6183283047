#include "brenvo/SourceMgr.h"

#include <gtest/gtest.h>

#include <string>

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
