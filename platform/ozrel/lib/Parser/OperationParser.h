#ifndef OZREL_LIB_PARSER_OPERATIONPARSER_H
#define OZREL_LIB_PARSER_OPERATIONPARSER_H

// The parser of operations, blocks and regions, with the table of value
// names (forward references included) and the parser handed to custom
// operation hooks.

#include "AsmParserImpl.h"

#include "ozrel/IR/Block.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/OperationSupport.h"
#include "ozrel/IR/Region.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace ozrel {
namespace detail {

/// Parses operations into blocks; owns the value-name scopes of one parse.
class OperationParser : public TextParser {
public:
  using UnresolvedOperand = OpAsmParser::UnresolvedOperand;
  using Argument = OpAsmParser::Argument;

  /// A group of results named in `%name:count = ...`.
  struct ResultGroup {
    /// The name with its `%`.
    StringRef name;
    /// How many results the group binds.
    unsigned count;
    /// Where the name is written.
    SMLoc loc;
  };

  /// A parser over shared state.
  explicit OperationParser(ParserState &state);
  /// Frees the placeholders of unresolved forward references.
  ~OperationParser();

  /// Reads operations up to the end of the buffer into `block`.
  ParseResult parseTopLevel(Block &block);

  /// Reads one operation (with its result names) and appends it to `block`.
  ParseResult parseOperation(Block &block);

  /// Reads `{ ... }` into `region`. `entryArguments` become the entry block's
  /// arguments; `isIsolated` starts a fresh naming scope.
  ParseResult parseRegion(Region &region, ArrayRef<Argument> entryArguments, bool isIsolated,
                          bool enableNameShadowing);

  /// Reads `%name` or `%name#N` when `%` is next.
  OptionalParseResult parseOptionalSSAUse(UnresolvedOperand &result, bool allowResultNumber);
  /// Turns a use into a value of `type` (a placeholder until defined).
  Value resolveSSAUse(const UnresolvedOperand &operand, Type type);

  /// Releases the IR that a failed parse leaves behind, then the placeholders.
  void dropPlaceholders();

private:
  friend class CustomOpAsmParser;

  struct ValueEntry {
    Value value;
    SMLoc loc;
  };
  struct NameEntry {
    // Most names define one value and are not used before their definition,
    // so the first value is held in place and anything more out of line.
    struct Rest {
      // The values of results 1 and up.
      SmallVector<ValueEntry, 2> values;
      // Uses seen before the definition, by result number (sparse: a use may
      // name any number).
      SmallVector<std::pair<unsigned, ValueEntry>, 1> forwardRefs;
    };
    // The value of result 0 once defined.
    ValueEntry first;
    // Owned by the name table, so that an entry is plain data and a table of
    // a million names is freed without a visit to each.
    Rest *rest = nullptr;
    // Number of results of the defining group; 0 while only used.
    unsigned definedCount = 0;
    // The region level that introduced the name.
    unsigned level = 0;

    /// The value of a result below `definedCount`.
    ValueEntry &value(unsigned number) { return number == 0 ? first : rest->values[number - 1]; }
  };
  /// Value names of one scope (one parse defines millions of names). The
  /// slots keep each name's hash beside the index of its entry, so that a
  /// probe compares text only on a hash match and growing never hashes a name
  /// again. Entries never move: they live in chunks that double in size, so
  /// that a parse leaves its names behind in a few large blocks of memory,
  /// already touched, that later phases take up, and a chunk's pages are
  /// touched only as entries fill it. A name keeps its place once added:
  /// erasing only marks the entry dead until it is added again.
  /// Names that are a plain number (`%12`, as the printer writes them) are
  /// found by their number instead, without hashing.
  class NameTable {
  public:
    /// The live entry of `name`, or null.
    NameEntry *find(std::string_view name) {
      Stored *stored = locate(name);
      return stored && stored->live ? &stored->entry : nullptr;
    }
    /// Where a search for `name` begins, when it is worth loading before the
    /// search (a new name lands anywhere in a large table); null otherwise.
    /// The compiler drops a prefetch inside a helper with no other effect, so
    /// the caller issues it.
    const void *firstSlot(std::string_view name) const {
      uint32_t number;
      if (slots.empty() || numberOf(name, number))
        return nullptr;
      return slots.data() + (hashName(name) & (slots.size() - 1));
    }
    /// A fresh entry for `name`, which must have no live entry.
    NameEntry &insert(std::string_view name) { return *findOrInsert(name).first; }
    /// The live entry of `name`, else a fresh one (and true).
    std::pair<NameEntry *, bool> findOrInsert(std::string_view name);
    /// The out-of-line part of `entry`, made on first need.
    NameEntry::Rest &restOf(NameEntry &entry) {
      if (!entry.rest) {
        rests.push_back(std::make_unique<NameEntry::Rest>());
        entry.rest = rests.back().get();
      }
      return *entry.rest;
    }
    /// Drops the entry of `name`, if any.
    void erase(std::string_view name) {
      if (Stored *stored = locate(name); stored && stored->live) {
        stored->entry = NameEntry();
        stored->live = false;
      }
    }

  private:
    struct Stored {
      std::string_view name() const { return std::string_view(nameData, nameSize); }
      const char *nameData = nullptr;
      uint32_t nameSize = 0;
      bool live = false;
      NameEntry entry;
    };
    static_assert(std::is_trivially_destructible_v<Stored>);
    struct Slot {
      uint32_t hash;
      // One past the index of the entry; 0 marks an empty slot.
      uint32_t index;
    };

    // The number of `%` and up to seven digits without a leading zero.
    static bool numberOf(std::string_view name, uint32_t &number) {
      if (name.size() < 2 || name.size() > 8 || name[0] != '%' ||
          (name[1] == '0' && name.size() > 2))
        return false;
      uint32_t n = 0;
      for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
          return false;
        n = n * 10 + static_cast<uint32_t>(name[i] - '0');
      }
      number = n;
      return true;
    }
    // Names are short: a loop beats a call to memcmp.
    static bool sameName(std::string_view a, std::string_view b) {
      if (a.size() != b.size())
        return false;
      if (a.size() > 16)
        return std::memcmp(a.data(), b.data(), a.size()) == 0;
      for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
          return false;
      return true;
    }
    static uint32_t hashName(std::string_view name) {
      return static_cast<uint32_t>(hashText(name));
    }
    // Chunk k holds kFirstChunk << k entries, from index kFirstChunk * (2^k - 1).
    static constexpr uint32_t kFirstChunkBits = 6;
    Stored &stored(uint32_t index) {
      uint32_t biased = index + (1u << kFirstChunkBits);
      unsigned top = static_cast<unsigned>(std::bit_width(biased)) - 1;
      return chunks[top - kFirstChunkBits][biased - (1u << top)];
    }
    struct FreeChunk {
      void operator()(Stored *chunk) const { ::operator delete(chunk); }
    };
    Stored *lookup(std::string_view name, uint32_t hash) {
      if (slots.empty())
        return nullptr;
      size_t mask = slots.size() - 1;
      for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &slot = slots[i];
        if (slot.index == 0)
          return nullptr;
        if (slot.hash == hash) {
          Stored &candidate = stored(slot.index - 1);
          if (sameName(candidate.name(), name))
            return &candidate;
        }
      }
    }
    // A number too large for the table of numbers went to the slots.
    Stored *locate(std::string_view name) {
      uint32_t number;
      if (numberOf(name, number) && number < numbered.size() && numbered[number] != 0)
        return &stored(numbered[number] - 1);
      return slots.empty() ? nullptr : lookup(name, hashName(name));
    }
    Stored &add(std::string_view name);
    void grow();

    std::vector<Slot> slots;
    uint32_t numHashed = 0;
    // One past the index of the entry of each number; 0 for none.
    std::vector<uint32_t> numbered;
    std::vector<std::unique_ptr<Stored[], FreeChunk>> chunks;
    uint32_t numEntries = 0;
    std::vector<std::unique_ptr<NameEntry::Rest>> rests;
  };

  struct IsolatedScope {
    NameTable names;
    // Names introduced at each region level below the first, innermost last,
    // with the index in `shadowed` of the entry each one hides (-1 for none).
    // The first level needs no record: its names go with the scope.
    struct LevelEntry {
      std::string_view name;
      int64_t shadowedIndex;
    };
    std::vector<std::vector<LevelEntry>> levels;
    std::vector<NameEntry> shadowed;
    // Placeholders made in this scope, with the serial number they got.
    std::vector<std::pair<Operation *, uint64_t>> forwardRefs;
  };
  struct PlaceholderInfo {
    SMLoc loc;
    uint64_t serial;
  };

  Operation *parseGenericOperation(SMLoc startLoc);
  Operation *parseCustomOperation(ArrayRef<ResultGroup> resultGroups, SMLoc startLoc);
  ParseResult parseOperationAfterResults(Block &block, ArrayRef<ResultGroup> resultGroups,
                                         SMLoc startLoc);
  ParseResult parseBlockHeader(Block &block, bool isEntry);
  ParseResult parseBlockBody(Block &block);
  ParseResult parseRegionBody(Region &region, ArrayRef<Argument> entryArguments,
                              bool enableNameShadowing);
  ParseResult parseGenericOperandList(SmallVectorImpl<UnresolvedOperand> &operands);

  void pushIsolatedScope();
  ParseResult popIsolatedScope();
  void pushRegionLevel();
  void popRegionLevel();
  /// Defines `name` (`%x`) as the values of one result group or one argument.
  ParseResult defineValues(StringRef name, SMLoc loc, ArrayRef<Value> values, bool allowShadowing);
  /// Looks for the operation name spelled `name`, trying default dialects.
  std::optional<RegisteredOperationName> lookupOperationName(StringRef name);
  /// Looks for a full operation name, loading its dialect on first use.
  std::optional<RegisteredOperationName> lookupFullName(StringRef name);
  Operation *createPlaceholder(Type type, SMLoc loc);

  std::vector<IsolatedScope> isolatedScopes;
  // Placeholder operations of forward references still unresolved, with the
  // position of their first use.
  std::unordered_map<Operation *, PlaceholderInfo> placeholders;
  uint64_t nextPlaceholderSerial = 0;
  OperationName placeholderName;
  // Operation names by their spelling in the buffer (quotes included for the
  // generic form), so each distinct spelling is resolved once.
  std::unordered_map<std::string_view,
                     std::pair<std::optional<RegisteredOperationName>, OperationName>,
                     ParserState::SpanHash>
      genericNameCache;
  std::unordered_map<std::string_view, std::optional<RegisteredOperationName>,
                     ParserState::SpanHash>
      customNameCache;
};

/// The parser handed to an operation's custom parse hook.
class CustomOpAsmParser : public AsmParserImpl<OpAsmParser> {
public:
  /// A parser for the operation named `opName` at `nameLoc` whose results are bound to `groups`.
  CustomOpAsmParser(SMLoc nameLoc, ArrayRef<OperationParser::ResultGroup> groups,
                    OperationParser &parser, OperationName opName);

  OptionalParseResult parseOptionalOperand(UnresolvedOperand &result,
                                           bool allowResultNumber = true) override;
  ParseResult parseOperandList(SmallVectorImpl<UnresolvedOperand> &result,
                               Delimiter delimiter = Delimiter::None, bool allowResultNumber = true,
                               int requiredOperandCount = -1) override;
  ParseResult resolveOperand(const UnresolvedOperand &operand, Type type,
                             SmallVectorImpl<Value> &result) override;
  ParseResult parseRegion(Region &region, ArrayRef<Argument> arguments = {},
                          bool enableNameShadowing = false) override;
  OptionalParseResult parseOptionalRegion(Region &region, ArrayRef<Argument> arguments = {},
                                          bool enableNameShadowing = false) override;
  ParseResult parseArgument(Argument &result, bool allowType = false,
                            bool allowAttrs = false) override;
  OptionalParseResult parseOptionalArgument(Argument &result, bool allowType = false,
                                            bool allowAttrs = false) override;
  ParseResult parseArgumentList(SmallVectorImpl<Argument> &result,
                                Delimiter delimiter = Delimiter::None, bool allowType = false,
                                bool allowAttrs = false) override;
  OptionalParseResult parseOptionalAssignmentList(SmallVectorImpl<Argument> &lhs,
                                                  SmallVectorImpl<UnresolvedOperand> &rhs) override;
  size_t getNumResults() const override;
  std::pair<StringRef, unsigned> getResultName(unsigned resultNo) const override;

private:
  ArrayRef<OperationParser::ResultGroup> groups;
  OperationParser &opParser;
  OperationName opName;
};

} // namespace detail
} // namespace ozrel

#endif // OZREL_LIB_PARSER_OPERATIONPARSER_H
