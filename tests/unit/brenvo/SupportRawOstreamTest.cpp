/*
 * Compares what the output streams produce with text built separately by snprintf, std::to_string
 * or plain string appends. The string and vector streams are read back in memory, while a
 * recording sink with a 64-byte buffer shows in what order and how often data leaves the buffer.
 * The file stream is checked by reading the file back after its scope has ended. The fatal error
 * functions end the process, so they run as death tests.
 */
#include "brenvo/ErrorHandling.h"
#include "brenvo/SmallVector.h"
#include "brenvo/raw_ostream.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace brenvo;

namespace {

/// Writes every integer type at its extremes and a few ordinary values.
template <typename Stream>
void writeIntegers(Stream &os) {
  // The signed char -5 and the 8-bit values must print as numbers, while the plain char ' ' stays
  // text. The order has to match the format string in expectedIntegers().
  os << int8_t(-128) << ' ' << uint8_t(255) << ' ' << int16_t(-32768) << ' ' << uint16_t(65535)
     << ' ' << std::numeric_limits<int32_t>::min() << ' ' << std::numeric_limits<uint32_t>::max()
     << ' ' << std::numeric_limits<int64_t>::min() << ' ' << std::numeric_limits<int64_t>::max()
     << ' ' << std::numeric_limits<uint64_t>::max() << ' ' << 0 << ' ' << -1L << ' ' << 7ULL << ' '
     << size_t(12345) << ' ' << static_cast<signed char>(-5) << ' ' << short(-300);
}

/// The same values written by the C library.
std::string expectedIntegers() {
  // Fifteen values of at most 20 characters and 14 spaces need at most 314 bytes, so nothing is
  // cut off.
  char buf[512];
  std::snprintf(buf, sizeof(buf),
                "%d %u %d %u %" PRId32 " %" PRIu32 " %" PRId64 " %" PRId64 " %" PRIu64
                " %d %ld %llu %zu %d %d",
                -128, 255u, -32768, 65535u, std::numeric_limits<int32_t>::min(),
                std::numeric_limits<uint32_t>::max(), std::numeric_limits<int64_t>::min(),
                std::numeric_limits<int64_t>::max(), std::numeric_limits<uint64_t>::max(), 0, -1L,
                7ULL, size_t(12345), -5, -300);
  return buf;
}

/// A buffered sink that records how it is fed.
class RecordingStream : public raw_ostream {
public:
  std::string received;
  int writes = 0;
  // Flushes here because the base destructor runs after this part is gone and could no longer
  // reach this write_impl().
  ~RecordingStream() override { flush(); }

private:
  void write_impl(const char *p, size_t n) override {
    received.append(p, n);
    ++writes;
  }
  // Counts only delivered bytes; the tests expect tell() to include the bytes still buffered as
  // well.
  uint64_t current_pos() const override { return received.size(); }
  size_t preferred_buffer_size() const override { return 64; }
};

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

} // namespace

TEST(RawOstreamTest, IntegersOfEveryWidthPrintInDecimal) {
  std::string s;
  raw_string_ostream os(s);
  writeIntegers(os);
  EXPECT_EQ(os.str(), expectedIntegers());

  SmallVector<char, 8> chars;
  raw_svector_ostream vs(chars);
  writeIntegers(vs);
  EXPECT_EQ(vs.str(), expectedIntegers());
  EXPECT_EQ(vs.tell(), expectedIntegers().size());
}

TEST(RawOstreamTest, TextCharactersFloatsAndPointers) {
  std::string s;
  raw_string_ostream os(s);
  std::string str = "std";
  os << 'c' << "lit" << StringRef("ref") << str << std::string_view("sv");
  // Reads s without a flush or str(), so the string stream has to write straight through. The
  // s.clear() calls between checks depend on that too.
  EXPECT_EQ(s, "clitrefstdsv");
  s.clear();
  // The values cover a signed zero ("-0"), an exponent form ("1e+300") and rounding to six digits
  // ("1.23457e+08").
  for (double d : {0.5, -0.0, 1e300, 123456789.0, 1.0 / 3.0}) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%g", d);
    s.clear();
    os << d;
    EXPECT_EQ(s, buf);
  }
  s.clear();
  int x;
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%p", static_cast<void *>(&x));
  os << static_cast<const void *>(&x);
  EXPECT_EQ(s, buf);
  s.clear();
  os.indent(3) << "|";
  os.indent(70);
  EXPECT_EQ(s, "   |" + std::string(70, ' '));
  s.clear();
  // The explicit length counts nine source characters. Quote and backslash gain a backslash,
  // newline and tab get their letter, and other unprintable bytes become two uppercase hex digits.
  os.write_escaped(StringRef("a\"b\\c\n\t\x01\xff", 9));
  EXPECT_EQ(s, "a\\\"b\\\\c\\n\\t\\01\\FF");
  s.clear();
  os.write_hex(0xdeadbeefULL);
  EXPECT_EQ(s, "deadbeef");
}

TEST(RawOstreamTest, BufferedStreamsGatherWritesAndKeepOrder) {
  RecordingStream os;
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    os << i << ',';
    expected += std::to_string(i) + ",";
  }
  EXPECT_EQ(os.tell(), expected.size());
  // The loop makes 200 small writes but only 290 bytes, which fill a 64-byte buffer four times.
  EXPECT_LT(os.writes, 10) << "small writes must be buffered";
  std::string big(1000, 'z');
  os << big; // larger than the buffer: goes straight through, after what is buffered
  expected += big;
  os << "tail";
  expected += "tail";
  os.flush();
  EXPECT_EQ(os.received, expected);
  EXPECT_EQ(os.tell(), expected.size());
}

// Numbers of every length and pieces of every short length, written at every
// offset into a small buffer, so that each lands both inside the buffer and
// across its end.
TEST(RawOstreamTest, BufferedNumbersAndShortPiecesSurviveEveryOffset) {
  std::vector<uint64_t> numbers = {std::numeric_limits<uint64_t>::max()};
  // Values around a power of ten straddle a change of digit count, as 99, 100 and 101 do. The last
  // step reaches 10^19, which still fits in 64 bits, so the loop ends without wrapping.
  for (uint64_t p = 1; p <= 1000000000000000000ULL; p *= 10) {
    numbers.push_back(p - 1);
    numbers.push_back(p);
    numbers.push_back(p + 1);
  }
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMN";
  for (size_t offset = 0; offset < 64; ++offset) {
    RecordingStream os;
    std::string expected(offset, '.');
    os << StringRef(expected);
    for (uint64_t n : numbers) {
      os << n << ' ';
      expected += std::to_string(n) + " ";
    }
    for (size_t len = 0; len <= 40; ++len) {
      os << StringRef(alphabet.data(), len) << '|';
      expected += alphabet.substr(0, len) + "|";
    }
    os << std::numeric_limits<int64_t>::min() << ' ' << -7 << ' ' << -10;
    expected += std::to_string(std::numeric_limits<int64_t>::min()) + " -7 -10";
    EXPECT_EQ(os.tell(), expected.size()) << "offset " << offset;
    os.flush();
    EXPECT_EQ(os.received, expected) << "offset " << offset;
  }
}

TEST(RawOstreamTest, FileStreamWritesEverythingAndReportsOpenErrors) {
  // mkstemp() replaces the X characters in place, so this must be a writable array. The descriptor
  // is closed at once because the stream opens the file by path.
  char path[] = "/tmp/brenvo-ostream-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::string expected;
  {
    std::error_code ec;
    raw_fd_ostream os(path, ec);
    ASSERT_FALSE(ec);
    for (int i = 0; i < 5000; ++i) {
      os << i << '\n';
      expected += std::to_string(i) + "\n";
    }
    std::string big(20000, 'q');
    os << big;
    expected += big;
    EXPECT_EQ(os.tell(), expected.size());
  } // flushes on destruction
  EXPECT_EQ(readFile(path), expected);
  std::remove(path);

  std::error_code ec;
  raw_fd_ostream bad("/nonexistent-dir/for/sure/file", ec);
  EXPECT_TRUE(ec);
  EXPECT_TRUE(bad.has_error());
  // Writing to a stream that failed to open must simply return.
  bad << "dropped";
  bad.flush();
}

TEST(RawOstreamTest, NullStreamCountsAndDiscards) {
  raw_ostream &os = nulls();
  // Compares a difference, since the stream may already have counted earlier output.
  uint64_t before = os.tell();
  os << "12345" << 678;
  EXPECT_EQ(os.tell() - before, 8u);
}

TEST(ErrorHandlingDeathTest, FatalErrorPrintsAndExitsWithOne) {
  // The threadsafe style runs the test binary afresh for the child process instead of continuing
  // from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(report_fatal_error("the sky fell"), ::testing::ExitedWithCode(1),
              "fatal error: the sky fell\n");
  EXPECT_EXIT(report_fatal_error(std::string("from a string")), ::testing::ExitedWithCode(1),
              "fatal error: from a string");
  EXPECT_DEATH(brenvo_unreachable("no such kind"), "UNREACHABLE executed at .*: no such kind");
}
