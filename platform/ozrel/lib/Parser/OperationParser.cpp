/*
 * Builds operations, regions and blocks from tokens, in the generic quoted form or through an
 * operation's own assembly hook. parseOperation reads the result names, then the operation, puts
 * it in its block and binds the names; regions lead back to it through parseBlockBody. Names live
 * in a stack of isolated scopes, each with a stack of region levels. A value used before its
 * definition is a placeholder operation until defineValues replaces it. CustomOpAsmParser lends
 * these same steps to the hooks. A ParseResult tests true on failure, so `if (parse...)` is the
 * error path.
 */
#include "OperationParser.h"

#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OpAsmInterface.h"
#include "ozrel/IR/OpDefinition.h"

#include <algorithm>
#include <limits>

namespace ozrel {
namespace detail {

namespace {
// Placeholders of forward references are operations of this unregistered name.
constexpr const char *kPlaceholderName = "builtin.parser_forward_ref";

// The view shares the bytes of `name`. Where a view is stored, the text behind it must stay alive.
std::string_view key(StringRef name) {
  return std::string_view(name.data(), name.size());
}

// The dialect whose prefix may be left out inside the regions of `name`:
// its own choice, else the one around it.
StringRef getDefaultDialectFor(OperationName name, const ParserState &state) {
  // An unregistered operation has no interface to ask, and an empty answer also falls back to the
  // surrounding dialect.
  if (name.isRegistered()) {
    if (auto *concept_ = name.getInterface<OpAsmOpInterface>()) {
      // The class answers without an instance: the operation does not exist yet.
      StringRef dialect = concept_->getDefaultDialect(nullptr);
      if (!dialect.empty())
        return dialect;
    }
  }
  return state.defaultDialectStack.empty() ? StringRef() : state.defaultDialectStack.back();
}

// True when operations of `name` start a fresh naming scope in their regions.
bool isIsolated(OperationName name) {
  // An unregistered operation has no trait to go by, so its regions see the names around it.
  return name.isRegistered() && name.hasTrait<OpTrait::IsIsolatedFromAbove>();
}
} // namespace

OperationParser::OperationParser(ParserState &state)
    : TextParser(state), placeholderName(kPlaceholderName, state.context) {}

// After a failed parse, forward references may still stand unresolved. They are in no block, so
// they have to be destroyed here.
OperationParser::~OperationParser() {
  dropPlaceholders();
}

void OperationParser::dropPlaceholders() {
  // Whatever still uses a placeholder is gone by now or is dropped here.
  for (auto &entry : placeholders) {
    entry.first->dropAllUses();
    entry.first->destroy();
  }
  // The scopes hold pointers to the same operations, which are gone now.
  for (IsolatedScope &scope : isolatedScopes)
    scope.forwardRefs.clear();
  placeholders.clear();
}

//===----------------------------------------------------------------------===//
// Value names
//===----------------------------------------------------------------------===//

std::pair<OperationParser::NameEntry *, bool>
OperationParser::NameTable::findOrInsert(std::string_view name) {
  // An entry that is no longer live keeps its storage and its place in the index. Meeting the name
  // again resets the entry and reports it as new, so the caller sees no trace of the old value.
  auto revive = [](Stored &existing) -> std::pair<NameEntry *, bool> {
    if (existing.live)
      return {&existing.entry, false};
    existing.entry = NameEntry();
    existing.live = true;
    return {&existing.entry, true};
  };
  uint32_t number;
  // A name that yields a number is found by indexing `numbered`, if it is below a limit that grows
  // with the number of names. It may have been hashed while the limit was lower: with 10 names,
  // 5000 is above 4096 and is hashed; with 2000 names the limit is 8000. The lookup in the second
  // condition finds that older entry, so a name does not get two.
  if (numberOf(name, number)) {
    if (number < numbered.size() && numbered[number] != 0)
      return revive(stored(numbered[number] - 1));
    // The table of numbers stays in proportion to the names it holds.
    if (number < std::max<size_t>(4096, size_t(numEntries) * 4) &&
        (slots.empty() || !lookup(name, hashName(name)))) {
      // At least doubling keeps repeated growth cheap: number 100 with 64 places makes 128, not
      // 101.
      if (number >= numbered.size())
        numbered.resize(std::max<size_t>({size_t(number) + 1, numbered.size() * 2, 64}), 0);
      Stored &added = add(name);
      // add has counted the new entry already, so this is its index plus one, and zero can mean
      // that there is no entry.
      numbered[number] = numEntries;
      return {&added.entry, true};
    }
  }
  uint32_t hash = hashName(name);
  if (Stored *existing = lookup(name, hash))
    return revive(*existing);
  // Names take at most half the slots, so probes stay short.
  if ((size_t(numHashed) + 1) * 2 > slots.size())
    grow();
  // With 16 slots the eighth name still fits, as (7 + 1) * 2 is 16, and the ninth makes them 32.
  ++numHashed;
  Stored &added = add(name);
  // The size is a power of two, 16 and its doublings, so the mask wraps the probe around. With
  // half the slots free, the probe finds an empty one.
  size_t mask = slots.size() - 1;
  size_t i = hash & mask;
  while (slots[i].index != 0)
    i = (i + 1) & mask;
  slots[i] = {hash, numEntries};
  return {&added.entry, true};
}

// The name is kept as a pointer and a size, so its text must outlive the table. Entries sit in
// chunks that do not move, so references to them survive later additions.
OperationParser::NameTable::Stored &OperationParser::NameTable::add(std::string_view name) {
  uint32_t index = numEntries++;
  // True when the chunks are all full. Their sizes double, so two chunks hold (1 + 2) <<
  // kFirstChunkBits entries, and the third takes 4 << kFirstChunkBits.
  if (index == (((1u << chunks.size()) - 1) << kFirstChunkBits)) {
    // Left unwritten until entries take it.
    size_t size = size_t(1) << (kFirstChunkBits + chunks.size());
    chunks.emplace_back(static_cast<Stored *>(::operator new(size * sizeof(Stored))));
  }
  // The chunk is raw memory, so the entry is constructed in place before its fields are set.
  Stored &added = *new (&stored(index)) Stored();
  added.nameData = name.data();
  added.nameSize = static_cast<uint32_t>(name.size());
  added.live = true;
  return added;
}

// Only the slots are placed anew, by the hash kept in each; the entries stay where they are and
// their names are not read again.
void OperationParser::NameTable::grow() {
  std::vector<Slot> old = std::move(slots);
  slots.assign(old.empty() ? 16 : old.size() * 2, Slot{0, 0});
  size_t mask = slots.size() - 1;
  for (const Slot &slot : old) {
    if (slot.index == 0)
      continue;
    size_t i = slot.hash & mask;
    while (slots[i].index != 0)
      i = (i + 1) & mask;
    slots[i] = slot;
  }
}

// A scope starts with one level, since the code that adds names uses levels.back() without a
// check.
void OperationParser::pushIsolatedScope() {
  isolatedScopes.emplace_back();
  isolatedScopes.back().levels.emplace_back();
}

ParseResult OperationParser::popIsolatedScope() {
  IsolatedScope &scope = isolatedScopes.back();
  // A name used but never defined in the scope: report its first use.
  const char *firstUse = nullptr;
  for (auto [op, serial] : scope.forwardRefs) {
    // A definition erases its placeholder from the map but not from this list. A new placeholder
    // may get the address of a destroyed one, so the serial number tells whether this is still the
    // same operation.
    auto it = placeholders.find(op);
    if (it == placeholders.end() || it->second.serial != serial)
      continue;
    const char *use = it->second.loc.getPointer();
    if (!firstUse || std::less<const char *>()(use, firstUse))
      firstUse = use;
  }
  // `scope` dangles after this, so firstUse is worked out before. Placeholders left undefined stay
  // in the map until dropPlaceholders.
  isolatedScopes.pop_back();
  if (firstUse) {
    emitError(SMLoc::getFromPointer(firstUse), "use of undeclared SSA value name");
    return failure();
  }
  return success();
}

// Inner levels see the names of the outer ones, since the levels of a scope share one table; a
// level only records what to undo.
void OperationParser::pushRegionLevel() {
  isolatedScopes.back().levels.emplace_back();
}

void OperationParser::popRegionLevel() {
  IsolatedScope &scope = isolatedScopes.back();
  auto &level = scope.levels.back();
  // Undo in reverse so a name introduced twice restores the oldest entry.
  for (auto it = level.rbegin(); it != level.rend(); ++it) {
    // An index of -1 means the name did not exist before this level, so it just goes; otherwise
    // the outer entry is put back.
    scope.names.erase(it->name);
    if (it->shadowedIndex >= 0)
      scope.names.insert(it->name) =
          std::move(scope.shadowed[static_cast<size_t>(it->shadowedIndex)]);
  }
  scope.levels.pop_back();
}

// The result has the type of the use, which the definition must match later. The operation belongs
// to no block: it lives until defineValues or dropPlaceholders destroys it.
Operation *OperationParser::createPlaceholder(Type type, SMLoc loc) {
  Operation *op = Operation::create(getEncodedSourceLocation(loc), placeholderName, TypeRange(type),
                                    ValueRange(), NamedAttrList(), OpaqueProperties(nullptr), 0);
  uint64_t serial = nextPlaceholderSerial++;
  placeholders[op] = {loc, serial};
  isolatedScopes.back().forwardRefs.emplace_back(op, serial);
  return op;
}

// Binds `name` to the values of one result group or to one block argument, and settles the uses
// that came before. A scope with at least one level must be open.
ParseResult OperationParser::defineValues(StringRef name, SMLoc loc, ArrayRef<Value> values,
                                          bool allowShadowing) {
  IsolatedScope &scope = isolatedScopes.back();
  auto &level = scope.levels.back();
  auto [found, added] = scope.names.findOrInsert(key(name));
  // An entry with a definedCount of zero is a name that was only used so far; the definition fills
  // it in below.
  if (!added && found->definedCount != 0) {
    // Defined already: in this level always an error; in an outer level only
    // without shadowing.
    unsigned currentLevel = static_cast<unsigned>(scope.levels.size() - 1);
    if (found->level == currentLevel || !allowShadowing) {
      SMLoc previous = found->first.loc;
      InFlightDiagnostic diag = emitError(loc);
      diag << "redefinition of SSA value '" << abbreviate(name) << "'";
      if (previous.isValid())
        diag.attachNote(getEncodedSourceLocation(previous)) << "previously defined here";
      return failure();
    }
    // Shadowing happens only below the first level, which has a record.
    scope.shadowed.push_back(std::move(*found));
    // The index of the saved entry lets popRegionLevel move it back when this region ends.
    level.push_back({key(name), static_cast<int64_t>(scope.shadowed.size() - 1)});
    *found = NameEntry();
    found->level = currentLevel;
  } else if (added) {
    // Names of the first level need no record: they go with the whole scope.
    if (scope.levels.size() > 1)
      level.push_back({key(name), -1});
    found->level = static_cast<unsigned>(scope.levels.size() - 1);
  }

  NameEntry &entry = *found;
  // Forward references resolve now; their types must agree with the definition.
  if (entry.rest) {
    // With `%r#1` used before `%r:2 = ...`, number 1 is below 2 and takes the second result; an
    // earlier `%r#2` would be an error.
    for (auto &[number, use] : entry.rest->forwardRefs) {
      if (number >= values.size()) {
        emitError(use.loc, "reference to invalid result number");
        return failure();
      }
      if (use.value.getType() != values[number].getType()) {
        InFlightDiagnostic diag = emitError(loc);
        diag << "definition of SSA value '" << abbreviate(name) << "#"
             << static_cast<uint64_t>(number) << "' has type " << values[number].getType();
        diag.attachNote(getEncodedSourceLocation(use.loc))
            << "previously used here with type " << use.value.getType();
        return failure();
      }
      Operation *placeholder = use.value.getDefiningOp();
      // The uses move to the real value before the placeholder is destroyed, and it leaves the map
      // first, so dropPlaceholders does not meet it again.
      use.value.replaceAllUsesWith(values[number]);
      placeholders.erase(placeholder);
      placeholder->destroy();
    }
    entry.rest->forwardRefs.clear();
    entry.rest->values.clear();
  }
  // The first value sits in the entry itself; only a name for several values has to store more in
  // `rest`.
  entry.first = values.empty() ? ValueEntry() : ValueEntry{values.front(), loc};
  for (size_t i = 1; i < values.size(); ++i)
    scope.names.restOf(entry).values.push_back({values[i], loc});
  entry.definedCount = static_cast<unsigned>(values.size());
  return success();
}

// There are three outcomes: no value if the token is not a `%` name, with nothing consumed; a
// failure whose error is reported; or success with `result` filled in. The operand is only named
// here, and resolveSSAUse finds its value once the type is known.
OptionalParseResult OperationParser::parseOptionalSSAUse(UnresolvedOperand &result,
                                                         bool allowResultNumber) {
  if (getToken().isNot(Token::percent_identifier))
    return std::nullopt;
  result.location = getToken().getLoc();
  result.name = getToken().getSpelling();
  result.number = 0;
  consumeToken();
  // The lexer ends a `%` name at `#`, so `%r#1` arrives as two tokens.
  if (getToken().is(Token::hash_identifier)) {
    StringRef spelling = getToken().getSpelling().drop_front(1);
    // A hash identifier may also hold letters, as in `#foo`, which is no result number.
    bool allDigits = !spelling.empty();
    for (char c : spelling)
      allDigits &= c >= '0' && c <= '9';
    if (!allDigits)
      return ParseResult(emitError("expected result number after '#'"));
    if (!allowResultNumber)
      return ParseResult(emitError("result number not allowed in argument list"));
    unsigned number = 0;
    // getAsInteger returns true on failure, here for digits that do not fit in an unsigned.
    if (spelling.getAsInteger(10, number))
      return ParseResult(emitError("invalid SSA value result number"));
    result.number = number;
    consumeToken();
  }
  return ParseResult(success());
}

// Returns a null Value once an error is reported. A name with no definition yet gets a placeholder
// of the given type, so that uses can come before the definition.
Value OperationParser::resolveSSAUse(const UnresolvedOperand &operand, Type type) {
  if (!type) {
    emitError(operand.location, "expected a type for the value");
    return Value();
  }
  IsolatedScope &scope = isolatedScopes.back();
  auto [found, added] = scope.names.findOrInsert(key(operand.name));
  // A use can be what introduces a name. It is then recorded at this level and forgotten when the
  // region ends, so a later definition outside that region does not resolve it.
  if (added) {
    if (scope.levels.size() > 1)
      scope.levels.back().push_back({key(operand.name), -1});
    found->level = static_cast<unsigned>(scope.levels.size() - 1);
  }
  NameEntry &entry = *found;
  const ValueEntry *prior = nullptr;
  if (entry.definedCount != 0) {
    if (operand.number >= entry.definedCount) {
      emitError(operand.location, "reference to invalid result number");
      return Value();
    }
    prior = &entry.value(operand.number);
  } else if (entry.rest) {
    // Forward uses of the same result share one placeholder, so a number occurs only once in this
    // list.
    for (auto &[number, use] : entry.rest->forwardRefs)
      if (number == operand.number)
        prior = &use;
  }
  if (prior) {
    if (prior->value.getType() == type)
      return prior->value;
    InFlightDiagnostic diag = emitError(operand.location);
    diag << "use of value '" << abbreviate(operand.name)
         << "' expects different type than prior uses: '" << type << "' vs '"
         << prior->value.getType() << "'";
    diag.attachNote(getEncodedSourceLocation(prior->loc)) << "prior use here";
    return Value();
  }
  Operation *placeholder = createPlaceholder(type, operand.location);
  scope.names.restOf(entry).forwardRefs.push_back(
      {operand.number, {placeholder->getResult(0), operand.location}});
  return placeholder->getResult(0);
}

//===----------------------------------------------------------------------===//
// Operations
//===----------------------------------------------------------------------===//

ParseResult OperationParser::parseTopLevel(Block &block) {
  // The top level is an isolated scope of its own, and closing it reports names that were used but
  // not defined. After a failed operation that check is skipped, as an error has been reported
  // already.
  pushIsolatedScope();
  while (getToken().isNot(Token::eof)) {
    if (parseOperation(block))
      return failure();
  }
  return popIsolatedScope();
}

ParseResult OperationParser::parseOperation(Block &block) {
  SmallVector<ResultGroup, 1> groups;
  // An operation is located at its first token, its first result name if any.
  SMLoc startLoc = getToken().getLoc();
  if (getToken().is(Token::percent_identifier)) {
    // `%a:2, %b = ...` gives two groups, one of two results and one of a single result.
    do {
      if (getToken().isNot(Token::percent_identifier))
        return emitWrongTokenError("expected valid ssa identifier");
      ResultGroup group{getToken().getSpelling(), 1, getToken().getLoc()};
      consumeToken();
      if (consumeIf(Token::colon)) {
        Token countTok = getToken();
        std::optional<uint64_t> count =
            countTok.is(Token::integer) ? countTok.getUInt64IntegerValue() : std::nullopt;
        if (!count)
          return emitWrongTokenError("expected integer number of results");
        // The count is stored as an unsigned, and the upper bound keeps the cast below from
        // cutting it.
        if (*count < 1 || *count > std::numeric_limits<uint32_t>::max())
          return emitError(countTok.getLoc(), "expected named operation to have at least 1 result");
        group.count = static_cast<unsigned>(*count);
        consumeToken();
      }
      groups.push_back(group);
      // The slot is needed once the operation is parsed and its names are bound; asking for it now
      // lets it load in the meantime.
      if (const void *slot = isolatedScopes.back().names.firstSlot(key(group.name)))
        __builtin_prefetch(slot, 1);
    } while (consumeIf(Token::comma));
    if (parseToken(Token::equal, "expected '=' after SSA name"))
      return failure();
  }
  return parseOperationAfterResults(block, groups, startLoc);
}

ParseResult OperationParser::parseOperationAfterResults(Block &block, ArrayRef<ResultGroup> groups,
                                                        SMLoc startLoc) {
  if (enterNesting())
    return failure();
  Operation *op = nullptr;
  if (getToken().is(Token::string))
    op = parseGenericOperation(startLoc);
  else if (getToken().is(Token::bare_identifier))
    op = parseCustomOperation(groups, startLoc);
  else
    emitWrongTokenError("expected operation name in quotes");
  exitNesting();
  if (!op)
    return failure();
  // The block takes the operation before the names are bound, so the failures below leave nothing
  // to destroy.
  block.push_back(op);

  if (groups.empty())
    return success();
  // Summed in 64 bits, since a single count may already reach the 32-bit limit.
  uint64_t numBound = 0;
  for (const ResultGroup &group : groups)
    numBound += group.count;
  if (numBound != op->getNumResults()) {
    emitError(groups.front().loc) << "operation defines "
                                  << static_cast<uint64_t>(op->getNumResults())
                                  << " results but was provided " << numBound << " to bind";
    return failure();
  }
  // Results are dealt out in order: for `%a:2, %b`, `%a` takes results 0 and 1, and `%b` takes 2.
  unsigned next = 0;
  for (const ResultGroup &group : groups) {
    SmallVector<Value, 4> values;
    for (unsigned i = 0; i < group.count; ++i)
      values.push_back(op->getResult(next + i));
    next += group.count;
    // Binding comes after the operands of the generic form were resolved, so an operand that names
    // the operation's own result was a placeholder until now.
    if (defineValues(group.name, group.loc, values, /*allowShadowing=*/false))
      return failure();
  }
  return success();
}

// Collects names only: in the generic form the types come at the end.
ParseResult OperationParser::parseGenericOperandList(SmallVectorImpl<UnresolvedOperand> &operands) {
  if (parseToken(Token::l_paren, "expected '(' to start operand list"))
    return failure();
  if (consumeIf(Token::r_paren))
    return success();
  do {
    UnresolvedOperand operand;
    OptionalParseResult parsed = parseOptionalSSAUse(operand, true);
    if (!parsed.has_value())
      return emitWrongTokenError("expected SSA operand");
    if (*parsed)
      return failure();
    operands.push_back(operand);
  } while (consumeIf(Token::comma));
  return parseToken(Token::r_paren);
}

std::optional<RegisteredOperationName> OperationParser::lookupFullName(StringRef name) {
  OZRELContext *ctx = getContext();
  if (auto info = RegisteredOperationName::lookup(name, ctx))
    return info;
  // Dialects registered for lazy loading come in on first use of their namespace.
  size_t dot = name.find('.');
  // For `foo.bar` this loads `foo`, but only if it is not loaded yet. With the dialect already
  // loaded, the lookup above has given the final answer.
  if (dot != StringRef::npos && !ctx->getLoadedDialect(name.take_front(dot)) &&
      ctx->getOrLoadDialect(name.take_front(dot)))
    return RegisteredOperationName::lookup(name, ctx);
  return std::nullopt;
}

std::optional<RegisteredOperationName> OperationParser::lookupOperationName(StringRef name) {
  // Only names with a dot are cached, since a short name means different operations under
  // different default dialects. Misses are cached as well.
  if (name.contains('.')) {
    auto cached = customNameCache.find(key(name));
    if (cached != customNameCache.end())
      return cached->second;
    std::optional<RegisteredOperationName> info = lookupFullName(name);
    customNameCache.emplace(key(name), info);
    return info;
  }
  // A short name: the enclosing default dialect's, else the builtin one.
  if (!state.defaultDialectStack.empty() && !state.defaultDialectStack.back().empty())
    if (auto info = lookupFullName(state.defaultDialectStack.back().str() + "." + name.str()))
      return info;
  // Inside the default dialect `func`, `return` is tried as `func.return` first and as
  // `builtin.return` here.
  return lookupFullName("builtin." + name.str());
}

// The parts come in a fixed order: name, operands, properties, regions, attributes, type,
// location. Operands are resolved only when the function type has given their types, so the
// operations in the regions are parsed before that.
Operation *OperationParser::parseGenericOperation(SMLoc startLoc) {
  Token nameTok = getToken();
  // Names repeat: look each spelling up once.
  auto cached = genericNameCache.find(key(nameTok.getSpelling()));
  // The key is the raw spelling, quotes and escapes included, so a repeated name need not be
  // decoded. Unregistered names are cached too; whether they are allowed is checked below at each
  // use.
  if (cached == genericNameCache.end()) {
    std::string text = nameTok.getStringValue();
    if (text.empty()) {
      emitError(nameTok.getLoc(), "empty operation name is invalid");
      return nullptr;
    }
    std::optional<RegisteredOperationName> found = lookupFullName(text);
    OperationName resolved = found ? OperationName(*found) : OperationName(text, getContext());
    cached =
        genericNameCache.emplace(key(nameTok.getSpelling()), std::make_pair(found, resolved)).first;
  }
  // Copied, because the regions parsed below may add entries to the same cache.
  std::optional<RegisteredOperationName> info = cached->second.first;
  OperationName opName = cached->second.second;
  StringRef name = opName.getStringRef();
  if (!info && !getContext()->allowsUnregisteredDialects()) {
    emitError(nameTok.getLoc()) << "operation '" << abbreviate(name) << "' is unknown";
    return nullptr;
  }
  consumeToken();

  OperationState opState(getEncodedSourceLocation(startLoc), opName);
  SmallVector<UnresolvedOperand, 4> operands;
  if (parseGenericOperandList(operands))
    return nullptr;
  if (getToken().is(Token::l_square)) {
    emitError("operations take no successors");
    return nullptr;
  }

  // `<{...}>`: the properties dictionary.
  Attribute properties;
  SMLoc propertiesLoc;
  if (getToken().is(Token::less)) {
    consumeToken();
    // Kept for errors about the contents, which can only be found once the operation exists.
    propertiesLoc = getToken().getLoc();
    properties = parseAttribute();
    if (!properties || parseToken(Token::greater, "expected '>' to close properties"))
      return nullptr;
  }

  // `({...}, {...})`: the regions.
  if (getToken().is(Token::l_paren)) {
    consumeToken();
    // The argument is computed before the push, so it sees the surrounding default. An empty
    // default is pushed too, which keeps the pop below matched.
    state.defaultDialectStack.push_back(getDefaultDialectFor(opName, state));
    bool isolated = isIsolated(opName);
    // At least one region: `()` reports the missing `{`.
    ParseResult regions = parseCommaSeparatedList(Delimiter::None, [&]() -> ParseResult {
      return parseRegion(*opState.addRegion(), {}, isolated, false);
    });
    if (succeeded(regions))
      regions = parseToken(Token::r_paren);
    // Popped before the outcome is looked at, so the stack is balanced on failure too.
    state.defaultDialectStack.pop_back();
    if (regions)
      return nullptr;
  }

  // `{...}`: the attribute dictionary; inherent attributes are checked at once.
  if (getToken().is(Token::l_brace)) {
    SMLoc attrLoc = getToken().getLoc();
    if (parseAttributeDict(opState.attributes))
      return nullptr;
    if (info && failed(info->verifyInherentAttrs(opState.attributes, [&]() {
          InFlightDiagnostic diag = emitError(attrLoc);
          diag << "'" << name << "' op ";
          return diag;
        })))
      return nullptr;
  }

  if (parseToken(Token::colon, "expected ':' followed by operation type"))
    return nullptr;
  SMLoc typeLoc = getToken().getLoc();
  Type type = parseType();
  if (!type)
    return nullptr;
  FunctionType fnType = dyn_cast<FunctionType>(type);
  if (!fnType) {
    emitError(typeLoc, "expected function type");
    return nullptr;
  }
  // The counts must agree before the loop below asks the function type for one input per operand.
  if (fnType.getNumInputs() != operands.size()) {
    emitError(typeLoc) << "expected " << static_cast<uint64_t>(operands.size())
                       << " operand types but had " << static_cast<uint64_t>(fnType.getNumInputs());
    return nullptr;
  }
  for (size_t i = 0; i < operands.size(); ++i) {
    Value value = resolveSSAUse(operands[i], fnType.getInput(static_cast<unsigned>(i)));
    if (!value)
      return nullptr;
    opState.operands.push_back(value);
  }
  opState.addTypes(fnType.getResults());

  std::optional<Location> trailing;
  if (parseOptionalLocationSpecifier(trailing))
    return nullptr;
  // A written location replaces the one taken from the start of the operation.
  if (trailing)
    opState.location = *trailing;

  Operation *op = Operation::create(opState);
  if (properties && failed(op->setPropertiesFromAttribute(properties, [&]() {
        InFlightDiagnostic diag = emitError(propertiesLoc);
        diag << "invalid properties " << properties << " for op " << name << ": ";
        return diag;
      }))) {
    // The operation is in no block yet, so it has to be destroyed by hand.
    op->destroy();
    return nullptr;
  }
  return op;
}

// After the name, the operation's own parseAssembly hook fills `opState` from the text; of the
// rest, only the trailing location is read here.
Operation *OperationParser::parseCustomOperation(ArrayRef<ResultGroup> groups, SMLoc startLoc) {
  Token nameTok = getToken();
  StringRef name = nameTok.getSpelling();
  std::optional<RegisteredOperationName> info = lookupOperationName(name);
  if (!info || !info->hasCustomAssembly()) {
    emitError(nameTok.getLoc()) << "custom op '" << abbreviate(name) << "' is unknown";
    return nullptr;
  }
  consumeToken();

  OperationState opState(getEncodedSourceLocation(startLoc), *info);
  state.defaultDialectStack.push_back(getDefaultDialectFor(*info, state));
  // If the hook fails and this count has not changed, it reported nothing, and a general error is
  // given so that the failure does not pass silently.
  unsigned errorsBefore = state.numErrors;
  CustomOpAsmParser opParser(nameTok.getLoc(), groups, *this, *info);
  ParseResult parsed = info->parseAssembly(opParser, opState);
  state.defaultDialectStack.pop_back();
  if (parsed) {
    if (state.numErrors == errorsBefore)
      emitError(nameTok.getLoc()) << "custom op '" << info->getStringRef() << "' failed to parse";
    return nullptr;
  }

  std::optional<Location> trailing;
  if (parseOptionalLocationSpecifier(trailing))
    return nullptr;
  if (trailing)
    opState.location = *trailing;
  // Without properties there is nothing the dictionary could set twice, and the attributes go in
  // as they are.
  if (!opState.getRawProperties())
    return Operation::create(opState);

  // The syntax filled the properties itself: an attribute dictionary must not set one of them
  // again, which would silently replace what the syntax said.
  NamedAttrList discardable;
  SmallVector<NamedAttribute, 4> inherent;
  for (const NamedAttribute &attr : opState.attributes) {
    bool isInherent = false;
    for (StringAttr known : info->getAttributeNames())
      isInherent |= known == attr.getName();
    if (isInherent)
      inherent.push_back(attr);
    else
      discardable.push_back(attr);
  }
  // Only the discardable attributes go through creation. The inherent ones wait until the
  // operation exists and can tell whether the syntax has set them.
  opState.attributes = std::move(discardable);
  Operation *op = Operation::create(opState);
  for (const NamedAttribute &attr : inherent) {
    std::optional<Attribute> current = op->getInherentAttr(attr.getName().getValue());
    // A null attribute counts as not set, so the dictionary may still supply it.
    if (current && *current) {
      emitError(nameTok.getLoc()) << "'" << info->getStringRef() << "' op attribute '"
                                  << attr.getName().getValue()
                                  << "' is set by the syntax and again in its attribute dictionary";
      op->destroy();
      return nullptr;
    }
    op->setInherentAttr(attr.getName(), attr.getValue());
  }
  return op;
}

//===----------------------------------------------------------------------===//
// Regions and blocks
//===----------------------------------------------------------------------===//

ParseResult OperationParser::parseRegion(Region &region, ArrayRef<Argument> entryArguments,
                                         bool isIsolated, bool enableNameShadowing) {
  if (parseToken(Token::l_brace, "expected '{' to begin a region"))
    return failure();
  if (enterNesting())
    return failure();
  // An isolated region hides the names outside it; any other region sees them and drops its own at
  // the end.
  if (isIsolated)
    pushIsolatedScope();
  else
    pushRegionLevel();
  ParseResult result = parseRegionBody(region, entryArguments, enableNameShadowing);
  if (isIsolated) {
    // The scope's forward references are checked only when the body parsed.
    if (succeeded(result))
      result = popIsolatedScope();
    else
      isolatedScopes.pop_back();
  } else {
    popRegionLevel();
  }
  exitNesting();
  return result;
}

ParseResult OperationParser::parseRegionBody(Region &region, ArrayRef<Argument> entryArguments,
                                             bool enableNameShadowing) {
  // Named arguments already belong to the entry block, so it cannot also have a label that
  // declares its own.
  if (!entryArguments.empty() && getToken().is(Token::caret_identifier))
    return emitError("invalid block name in region with named arguments");

  // `{}` leaves the region with no block at all. With entry arguments the block is still made, to
  // hold them.
  if (getToken().is(Token::r_brace) && entryArguments.empty()) {
    consumeToken();
    return success();
  }

  // The block joins the region at once, so the failures below need not delete it.
  Block *entry = new Block();
  region.push_back(entry);
  for (const Argument &arg : entryArguments) {
    if (!arg.type)
      return emitError(arg.ssaName.location, "region argument is missing its type");
    Location argLoc =
        arg.sourceLoc ? *arg.sourceLoc : getEncodedSourceLocation(arg.ssaName.location);
    Value value = entry->addArgument(arg.type, argLoc);
    // With shadowing enabled, an argument may reuse a name from an outer level of the scope; the
    // outer value comes back when the region closes.
    if (defineValues(arg.ssaName.name, arg.ssaName.location, ArrayRef<Value>(value),
                     enableNameShadowing))
      return failure();
  }

  // Block names serve just to reject duplicates within this region; nothing looks a block up here.
  std::unordered_map<std::string_view, Block *> blockNames;
  Block *current = entry;
  bool first = true;
  while (true) {
    if (getToken().is(Token::caret_identifier)) {
      Token nameTok = getToken();
      // A label right at the start names the entry block made above, and later labels start new
      // blocks. So `{ ^a: ... ^b: ... }` has two blocks, not three.
      if (!first || !current->empty() || current->getNumArguments() != 0) {
        current = new Block();
        region.push_back(current);
      }
      if (!blockNames.emplace(key(nameTok.getSpelling()), current).second)
        return emitError(nameTok.getLoc())
               << "redefinition of block '" << abbreviate(nameTok.getSpelling()) << "'";
      consumeToken();
      if (parseBlockHeader(*current, first))
        return failure();
    }
    first = false;
    if (parseBlockBody(*current))
      return failure();
    if (consumeIf(Token::r_brace))
      return success();
    if (getToken().isNot(Token::caret_identifier))
      return emitWrongTokenError("expected '}' to end a region");
  }
}

// The label itself is consumed already. Reads an optional list such as `(%a: i32, %b: i64)`,
// adding each argument to the block in order, and then the required colon.
ParseResult OperationParser::parseBlockHeader(Block &block, bool isEntry) {
  (void)isEntry;
  if (consumeIf(Token::l_paren)) {
    if (parseCommaSeparatedListUntil(Token::r_paren, [&]() -> ParseResult {
          if (getToken().isNot(Token::percent_identifier))
            return emitWrongTokenError("expected SSA identifier");
          Token nameTok = getToken();
          consumeToken();
          if (parseToken(Token::colon, "expected ':' and type for SSA operand"))
            return failure();
          Type type = parseType();
          if (!type)
            return failure();
          std::optional<Location> argLoc;
          if (parseOptionalLocationSpecifier(argLoc))
            return failure();
          Value value = block.addArgument(
              type, argLoc ? *argLoc : getEncodedSourceLocation(nameTok.getLoc()));
          // Arguments declared in a block header may not shadow: a name already defined in an
          // outer level of the scope is an error.
          return defineValues(nameTok.getSpelling(), nameTok.getLoc(), ArrayRef<Value>(value),
                              false);
        }))
      return failure();
  }
  return parseToken(Token::colon, "expected ':' after block name");
}

ParseResult OperationParser::parseBlockBody(Block &block) {
  // Stops in front of `}` or the next label and leaves that token to parseRegionBody.
  while (getToken().isNot(Token::r_brace) && getToken().isNot(Token::caret_identifier)) {
    // Without this check, text that ends too early would be reported as a missing operation name.
    if (getToken().is(Token::eof))
      return emitError("expected '}' to end a region");
    if (parseOperation(block))
      return failure();
  }
  return success();
}

//===----------------------------------------------------------------------===//
// CustomOpAsmParser
//===----------------------------------------------------------------------===//

CustomOpAsmParser::CustomOpAsmParser(SMLoc nameLoc, ArrayRef<OperationParser::ResultGroup> groups,
                                     OperationParser &parser, OperationName opName)
    : AsmParserImpl<OpAsmParser>(nameLoc, parser), groups(groups), opParser(parser),
      opName(opName) {}

OptionalParseResult CustomOpAsmParser::parseOptionalOperand(UnresolvedOperand &result,
                                                            bool allowResultNumber) {
  return opParser.parseOptionalSSAUse(result, allowResultNumber);
}

ParseResult CustomOpAsmParser::parseOperandList(SmallVectorImpl<UnresolvedOperand> &result,
                                                Delimiter delimiter, bool allowResultNumber,
                                                int requiredOperandCount) {
  SMLoc startLoc = getCurrentLocation();
  // `result` may hold operands from earlier calls, and only those added here are counted: with one
  // before and three after, the count is two.
  size_t before = result.size();
  auto parseOne = [&]() -> ParseResult {
    UnresolvedOperand operand;
    OptionalParseResult parsed = opParser.parseOptionalSSAUse(operand, allowResultNumber);
    if (!parsed.has_value())
      return opParser.emitWrongTokenError("expected SSA operand");
    if (*parsed)
      return failure();
    result.push_back(operand);
    return success();
  };
  // A bare list may be empty; a bracketed one says so with its brackets.
  if (delimiter == Delimiter::None) {
    // Without a `%` in front the list is empty, but after a comma another operand is required.
    if (opParser.getToken().is(Token::percent_identifier)) {
      do {
        if (parseOne())
          return failure();
      } while (opParser.consumeIf(Token::comma));
    }
  } else if (opParser.parseCommaSeparatedList(delimiter, parseOne)) {
    return failure();
  }
  size_t count = result.size() - before;
  // A required count of -1 accepts a list of any length.
  if (requiredOperandCount != -1 && count != static_cast<size_t>(requiredOperandCount))
    return emitError(startLoc) << "expected " << static_cast<int64_t>(requiredOperandCount)
                               << " operands";
  return success();
}

ParseResult CustomOpAsmParser::resolveOperand(const UnresolvedOperand &operand, Type type,
                                              SmallVectorImpl<Value> &result) {
  Value value = opParser.resolveSSAUse(operand, type);
  if (!value)
    return failure();
  result.push_back(value);
  return success();
}

ParseResult CustomOpAsmParser::parseRegion(Region &region, ArrayRef<Argument> arguments,
                                           bool enableNameShadowing) {
  // The operation's trait decides whether the region is isolated; the hook has no say in it.
  return opParser.parseRegion(region, arguments, isIsolated(opName), enableNameShadowing);
}

OptionalParseResult CustomOpAsmParser::parseOptionalRegion(Region &region,
                                                           ArrayRef<Argument> arguments,
                                                           bool enableNameShadowing) {
  if (opParser.getToken().isNot(Token::l_brace))
    return std::nullopt;
  return parseRegion(region, arguments, enableNameShadowing);
}

ParseResult CustomOpAsmParser::parseArgument(Argument &result, bool allowType, bool allowAttrs) {
  OptionalParseResult parsed = parseOptionalArgument(result, allowType, allowAttrs);
  // The optional form reports nothing when there is no argument, so the error is given here.
  if (!parsed.has_value())
    return opParser.emitWrongTokenError("expected SSA identifier");
  return *parsed;
}

OptionalParseResult CustomOpAsmParser::parseOptionalArgument(Argument &result, bool allowType,
                                                             bool allowAttrs) {
  if (opParser.getToken().isNot(Token::percent_identifier))
    return std::nullopt;
  // Cleared so that a reused `result` keeps nothing from an earlier argument.
  result = Argument();
  OptionalParseResult name = opParser.parseOptionalSSAUse(result.ssaName, false);
  // `name` holds a value, as the token was checked above. A result number, as in `%a#1`, is
  // refused, since an argument names a single value.
  if (*name)
    return ParseResult(failure());
  // allowType makes the type required: `%a` without a colon and a type fails.
  if (allowType) {
    if (parseColon())
      return ParseResult(failure());
    result.type = opParser.parseType();
    if (!result.type)
      return ParseResult(failure());
  }
  if (allowAttrs && opParser.getToken().is(Token::l_brace)) {
    NamedAttrList attrs;
    if (opParser.parseAttributeDict(attrs))
      return ParseResult(failure());
    result.attrs = attrs.getDictionary(getContext());
  }
  std::optional<Location> loc;
  // A location may follow whatever the two flags say. Without one, parseRegionBody falls back to
  // the position of the name.
  if (opParser.parseOptionalLocationSpecifier(loc))
    return ParseResult(failure());
  result.sourceLoc = loc;
  return ParseResult(success());
}

ParseResult CustomOpAsmParser::parseArgumentList(SmallVectorImpl<Argument> &result,
                                                 Delimiter delimiter, bool allowType,
                                                 bool allowAttrs) {
  auto parseOne = [&]() -> ParseResult {
    Argument arg;
    if (parseArgument(arg, allowType, allowAttrs))
      return failure();
    result.push_back(arg);
    return success();
  };
  // An empty bare list is fine here, while parseArgument would report the missing name as an
  // error.
  if (delimiter == Delimiter::None && opParser.getToken().isNot(Token::percent_identifier))
    return success();
  return opParser.parseCommaSeparatedList(delimiter, parseOne);
}

OptionalParseResult
CustomOpAsmParser::parseOptionalAssignmentList(SmallVectorImpl<Argument> &lhs,
                                               SmallVectorImpl<UnresolvedOperand> &rhs) {
  if (opParser.getToken().isNot(Token::l_paren))
    return std::nullopt;
  return opParser.parseCommaSeparatedList(Delimiter::Paren, [&]() -> ParseResult {
    Argument arg;
    UnresolvedOperand operand;
    // Parsed left to right up to the first failure. For `%i = %a`, `%i` goes to `lhs` and `%a` to
    // `rhs`; both are added only when the whole pair has parsed, so the lists stay in step.
    if (parseArgument(arg) || parseEqual() || parseOperand(operand))
      return failure();
    lhs.push_back(arg);
    rhs.push_back(operand);
    return success();
  });
}

// Counts the results named in front of `=`, zero if there are none. Whether the operation really
// has that many is checked only after the hook has run.
size_t CustomOpAsmParser::getNumResults() const {
  size_t total = 0;
  for (const OperationParser::ResultGroup &group : groups)
    total += group.count;
  return total;
}

// Finds the group that holds the result by taking off the sizes of the groups before it. For
// `%a:2, %b`, result 1 is `a` with index 1, and result 2 is `b` with index 0. The `%` is dropped,
// and past the last group the name is empty.
std::pair<StringRef, unsigned> CustomOpAsmParser::getResultName(unsigned resultNo) const {
  for (const OperationParser::ResultGroup &group : groups) {
    if (resultNo < group.count)
      return {group.name.drop_front(1), resultNo};
    resultNo -= group.count;
  }
  return {StringRef(), 0};
}

} // namespace detail
} // namespace ozrel
