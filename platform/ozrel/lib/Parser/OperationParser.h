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

#include "brenvo/OpenHashMap.h"

#include <memory>
#include <string_view>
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
    // The values of the definition, by result number.
    SmallVector<ValueEntry, 1> values;
    // Uses seen before the definition, by result number (sparse: a use may
    // name any number).
    SmallVector<std::pair<unsigned, ValueEntry>, 1> forwardRefs;
    // Number of results of the defining group; 0 while only used.
    unsigned definedCount = 0;
    // The region level that introduced the name.
    unsigned level = 0;
  };
  /// Value names of one scope (one parse defines millions of names): the
  /// map holds indices into the entries, so that growing it moves little.
  /// An insertion moves the entries, so no entry pointer is kept across one.
  class NameTable {
  public:
    /// The entry of `name`, or null.
    NameEntry *find(std::string_view name) {
      uint32_t *index = indices.find(name);
      return index ? &entries[*index] : nullptr;
    }
    /// Adds an entry for `name`, which must be absent.
    NameEntry &insert(std::string_view name) {
      indices.insert(name, static_cast<uint32_t>(entries.size()));
      return entries.emplace_back();
    }
    /// Removes the entry of `name`, if any. Its place in the storage stays.
    void erase(std::string_view name) {
      if (uint32_t *index = indices.find(name)) {
        entries[*index] = NameEntry();
        indices.erase(name);
      }
    }

  private:
    brenvo::OpenHashMap<std::string_view, uint32_t> indices;
    std::vector<NameEntry> entries;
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
                     std::pair<std::optional<RegisteredOperationName>, OperationName>>
      genericNameCache;
  std::unordered_map<std::string_view, std::optional<RegisteredOperationName>> customNameCache;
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
