// The cast fold between every pair of element types it converts, and the
// notes of the conversion rewrites. Float results are compared with the
// support library's conversions, which are themselves checked here against
// the machine's f16, f32 and f64; integer results with exact integer math.

#include "OpTestSupport.h"

#include "brenvo/APFloat.h"
#include "ozrel/Interfaces/InferredShapeRemarks.h"
#include "ozrel/Rewrite/GreedyPatternRewriteDriver.h"
#include "ozrel/Rewrite/PatternMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::APFloat;
using brenvo::APInt;
using brenvo::fltSemantics;

namespace {

/// One element type of the table: its textual name and type.
struct ElementKind {
  std::string name;
  Type type;
};

struct CastFoldFixture : tosatest::OpFixture {
  CastFoldFixture() : b(&ctx), loc(UnknownLoc::get(&ctx)) {
    module = ModuleOp::create(loc);
    b.setInsertionPointToEnd(module->getBody());
    auto add = [&](const std::string &name, Type type) { kinds.push_back({name, type}); };
    add("f16", b.getF16Type());
    add("bf16", b.getBF16Type());
    add("f32", b.getF32Type());
    add("f64", b.getF64Type());
    add("f8E4M3FN", Float8E4M3FNType::get(&ctx));
    add("f8E5M2", Float8E5M2Type::get(&ctx));
    add("f8E8M0FNU", Float8E8M0FNUType::get(&ctx));
    add("f6E2M3FN", Float6E2M3FNType::get(&ctx));
    add("f6E3M2FN", Float6E3M2FNType::get(&ctx));
    add("f4E2M1FN", Float4E2M1FNType::get(&ctx));
    for (unsigned width : {1u, 8u, 16u, 32u, 64u})
      add("i" + std::to_string(width), b.getIntegerType(width));
    for (unsigned width : {8u, 16u, 32u, 64u})
      add("ui" + std::to_string(width), IntegerType::get(&ctx, width, IntegerType::Unsigned));
    add("si16", IntegerType::get(&ctx, 16, IntegerType::Signed));
  }

  /// A cast from tensor<4xIN> to tensor<4xOUT> of a constant-free operand.
  Operation *castOp(Type in, Type out) {
    auto inType = RankedTensorType::get({4}, in);
    auto outType = RankedTensorType::get({4}, out);
    // The operand only gives the input type; the fold reads the constant
    // it is handed.
    auto source = ConstOp::create(b, loc, Type(inType), cast<ElementsAttr>(splat(inType, in)));
    return CastOp::create(b, loc, Type(outType), source.getOutput()).getOperation();
  }

  /// Some splat of `type` (the value does not matter).
  DenseElementsAttr splat(RankedTensorType type, Type element) {
    if (auto floatType = dyn_cast<FloatType>(element))
      return DenseElementsAttr::get(cast<ShapedType>(type), brenvo::ArrayRef<APFloat>(APFloat(
                                                                floatType.getFloatSemantics())));
    unsigned width = cast<IntegerType>(element).getWidth();
    return DenseElementsAttr::get(cast<ShapedType>(type), brenvo::ArrayRef<APInt>(APInt(width, 0)));
  }

  /// The splat the cast folds `input` to, as its bits; nothing when it does
  /// not fold to a splat of the result type.
  std::optional<APInt> foldBits(Operation *op, DenseElementsAttr input) {
    brenvo::SmallVector<OpFoldResult, 1> results;
    std::vector<Attribute> operands = {input};
    if (failed(op->fold(operands, results)) || results.size() != 1)
      return std::nullopt;
    auto attr = dyn_cast_or_null<DenseElementsAttr>(results[0].dyn_cast<Attribute>());
    if (!attr || !attr.isSplat() || attr.getType() != op->getResult(0).getType())
      return std::nullopt;
    if (isa<FloatType>(attr.getElementType()))
      return attr.getSplatValue<APFloat>().bitcastToAPInt();
    return attr.getSplatValue<APInt>();
  }

  /// A splat tensor<4xT> of `value`.
  DenseElementsAttr splatOf(Type element, const APFloat &value) {
    return DenseElementsAttr::get(cast<ShapedType>(RankedTensorType::get({4}, element)),
                                  brenvo::ArrayRef<APFloat>(value));
  }
  DenseElementsAttr splatOf(Type element, const APInt &value) {
    return DenseElementsAttr::get(cast<ShapedType>(RankedTensorType::get({4}, element)),
                                  brenvo::ArrayRef<APInt>(value));
  }

  /// Expects the cast `op` to fold `input` to a splat with bits `expected`.
  void expectFold(Operation *op, DenseElementsAttr input, const APInt &expected,
                  const std::string &label) {
    std::optional<APInt> folded = foldBits(op, input);
    ASSERT_TRUE(folded.has_value()) << label;
    EXPECT_EQ(folded->getZExtValue(), expected.getZExtValue()) << label;
  }

  /// Calls `body` with a cast for each pair of distinct element types of
  /// the classes InT and OutT.
  template <typename InT, typename OutT, typename Fn>
  void forEachPair(Fn body) {
    for (const ElementKind &in : kinds) {
      auto inType = dyn_cast<InT>(in.type);
      for (const ElementKind &out : kinds) {
        auto outType = dyn_cast<OutT>(out.type);
        if (!inType || !outType || in.type == out.type)
          continue;
        Operation *op = castOp(in.type, out.type);
        body(in.name + " -> " + out.name, inType, outType, op);
        op->erase();
      }
    }
  }

  OpBuilder b;
  Location loc;
  OwningOpRef<ModuleOp> module;
  std::vector<ElementKind> kinds;
};

/// Sample values of a float format: every encoding of the narrow formats,
/// and for the wide ones the special values, rounding boundaries of the
/// narrower formats and a fixed set of random encodings.
std::vector<APFloat> floatSamples(const fltSemantics &sem) {
  std::vector<APFloat> out;
  unsigned bits = APFloat::getSizeInBits(sem);
  if (bits <= 8) {
    for (uint64_t pattern = 0; pattern < (uint64_t(1) << bits); ++pattern)
      out.push_back(APFloat(sem, APInt(bits, pattern)));
    return out;
  }
  std::mt19937_64 random(bits);
  if (bits == 16) {
    for (uint64_t pattern = 0; pattern < 65536; pattern += 61)
      out.push_back(APFloat(sem, APInt(16, pattern)));
  } else {
    for (int i = 0; i < 400; ++i)
      out.push_back(APFloat(sem, APInt(bits, random())));
  }
  // Values whose conversion is decided by a rounding boundary, an overflow
  // or a range limit somewhere among the formats and the integer types.
  const double edges[] = {0.0,
                          -0.0,
                          1.0,
                          -1.0,
                          0.5,
                          -0.5,
                          1.5,
                          2.5,
                          -2.5,
                          3.5,
                          0.3,
                          0.1,
                          0.25,
                          0.75,
                          5.0,
                          7.0,
                          255.5,
                          256.0,
                          -128.5,
                          448.0,
                          464.0,
                          465.0,
                          57344.0,
                          61440.0,
                          65504.0,
                          65520.0,
                          65536.0,
                          1.0 + 1.0 / 2048,
                          1.0 + 3.0 / 2048,
                          1.0 / 256 + 1.0 / 65536,
                          std::ldexp(1.0, -24),
                          std::ldexp(1.0, -25),
                          std::ldexp(3.0, -26),
                          std::ldexp(1.0, -127),
                          std::ldexp(1.0, -149),
                          std::ldexp(1.0, 31),
                          std::ldexp(1.0, 31) - 0.5,
                          -std::ldexp(1.0, 31) - 1.0,
                          std::ldexp(1.0, 63),
                          -std::ldexp(1.0, 63),
                          std::ldexp(1.0, 64),
                          1.0e10,
                          -1.0e10,
                          3.4e38,
                          1.0e300,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  for (double edge : edges) {
    APFloat value(edge);
    bool losesInfo = false;
    (void)value.convert(sem, APFloat::rmNearestTiesToEven, &losesInfo);
    out.push_back(value);
  }
  out.push_back(APFloat::getLargest(sem));
  out.push_back(APFloat::getLargest(sem, true));
  out.push_back(APFloat::getSmallest(sem));
  out.push_back(APFloat::getSmallestNormalized(sem, true));
  return out;
}

/// Sample bit patterns of an integer type of `width` bits.
std::vector<APInt> intSamples(unsigned width) {
  std::vector<APInt> out;
  if (width == 1)
    return {APInt(1, 0), APInt(1, 1)};
  for (int64_t v : {0,     1,     2,        3,          5,      7,      100,
                    127,   128,   255,      256,        1000,   32767,  32768,
                    65535, 65536, 16777217, 2147483647, -1,     -2,     -3,
                    -5,    -127,  -128,     -129,       -32768, -65536, -2147483647 - 1})
    out.push_back(APInt(width, uint64_t(v), true).trunc(width));
  out.push_back(APInt::getSignedMaxValue(width));
  out.push_back(APInt::getSignedMinValue(width));
  out.push_back(APInt::getMaxValue(width));
  std::mt19937_64 random(width);
  for (int i = 0; i < 40; ++i)
    out.push_back(APInt(64, random()).trunc(width));
  return out;
}

/// The value the fold reads from an integer of type `type` with bits `bits`:
/// unsigned for unsigned and 1-bit types, signed otherwise.
bool readsAsUnsigned(IntegerType type) {
  return type.isUnsigned() || type.getWidth() == 1;
}
__int128 integerValue(IntegerType type, const APInt &bits) {
  if (readsAsUnsigned(type))
    return __int128(bits.getZExtValue());
  return __int128(bits.getSExtValue());
}

/// The low `width` bits of `value`.
APInt lowBits(__int128 value, unsigned width) {
  unsigned __int128 raw = static_cast<unsigned __int128>(value);
  return APInt(64, uint64_t(raw)).trunc(width);
}

/// `value` rounded to nearest-even and saturated to the range of an integer
/// of `width` bits (NaN gives 0): the reference for float-to-integer folds.
APInt saturatedInteger(double value, unsigned width, bool isUnsigned) {
  if (std::isnan(value))
    return APInt(width, 0);
  double rounded = std::nearbyint(value);
  __int128 low = isUnsigned ? 0 : -(__int128(1) << (width - 1));
  __int128 high = isUnsigned ? (__int128(1) << width) - 1 : (__int128(1) << (width - 1)) - 1;
  // Both bounds are compared as doubles: 2^63 and 2^64 are exact there.
  if (rounded <= static_cast<double>(low))
    return lowBits(low, width);
  if (rounded >= static_cast<double>(high))
    return lowBits(high, width);
  return lowBits(static_cast<__int128>(rounded), width);
}

TEST(ConversionFold, FloatToFloatFollowsTheSupportLibrary) {
  CastFoldFixture f;
  f.forEachPair<FloatType, FloatType>(
      [&](const std::string &pair, FloatType in, FloatType out, Operation *op) {
        for (const APFloat &value : floatSamples(in.getFloatSemantics())) {
          APFloat expected = value;
          bool losesInfo = false;
          (void)expected.convert(out.getFloatSemantics(), APFloat::rmNearestTiesToEven, &losesInfo);
          f.expectFold(op, f.splatOf(in, value), expected.bitcastToAPInt(),
                       pair + " of " + value.toString());
        }
      });
}

TEST(ConversionFold, IntegerToFloatFollowsTheSupportLibrary) {
  CastFoldFixture f;
  f.forEachPair<IntegerType, FloatType>([&](const std::string &pair, IntegerType in, FloatType out,
                                            Operation *op) {
    for (const APInt &bits : intSamples(in.getWidth())) {
      APFloat expected(out.getFloatSemantics());
      (void)expected.convertFromAPInt(bits, !readsAsUnsigned(in), APFloat::rmNearestTiesToEven);
      std::string label = pair + " of " + std::to_string(bits.getZExtValue());
      f.expectFold(op, f.splatOf(in, bits), expected.bitcastToAPInt(), label);
      // f32 and f64 results are also the machine's own conversion.
      __int128 value = integerValue(in, bits);
      bool isUnsigned = readsAsUnsigned(in);
      if (out.isF32()) {
        float machine = isUnsigned ? float(uint64_t(value)) : float(int64_t(value));
        f.expectFold(op, f.splatOf(in, bits), APInt(32, std::bit_cast<uint32_t>(machine)), label);
      } else if (out.isF64()) {
        double machine = isUnsigned ? double(uint64_t(value)) : double(int64_t(value));
        f.expectFold(op, f.splatOf(in, bits), APInt(64, std::bit_cast<uint64_t>(machine)), label);
      }
    }
  });
}

TEST(ConversionFold, FloatToIntegerRoundsEvenAndSaturates) {
  CastFoldFixture f;
  f.forEachPair<FloatType, IntegerType>([&](const std::string &pair, FloatType in, IntegerType out,
                                            Operation *op) {
    for (const APFloat &value : floatSamples(in.getFloatSemantics())) {
      // Every format's values are exact in f64.
      APInt expected = saturatedInteger(value.convertToDouble(), out.getWidth(), out.isUnsigned());
      f.expectFold(op, f.splatOf(in, value), expected, pair + " of " + value.toString());
    }
  });
}

TEST(ConversionFold, IntegerToIntegerIsExact) {
  CastFoldFixture f;
  f.forEachPair<IntegerType, IntegerType>(
      [&](const std::string &pair, IntegerType in, IntegerType out, Operation *op) {
        for (const APInt &bits : intSamples(in.getWidth())) {
          // A 1-bit result says whether the value is non-zero; any other is the
          // value's low bits: truncation and both extensions keep them.
          __int128 value = integerValue(in, bits);
          APInt expected =
              out.getWidth() == 1 ? APInt(1, value != 0 ? 1 : 0) : lowBits(value, out.getWidth());
          f.expectFold(op, f.splatOf(in, bits), expected,
                       pair + " of " + std::to_string(bits.getZExtValue()));
        }
      });
}

/// The support library's conversions among f16, f32 and f64 against the
/// machine's, on the fold test's samples and on every f16 encoding.
TEST(ConversionFold, SupportConversionsMatchTheMachine) {
  auto check = [](const APFloat &value, const fltSemantics &to, uint64_t machineBits,
                  bool machineIsNaN) {
    APFloat converted = value;
    bool losesInfo = false;
    (void)converted.convert(to, APFloat::rmNearestTiesToEven, &losesInfo);
    if (machineIsNaN)
      EXPECT_TRUE(converted.isNaN()) << value.toString();
    else
      EXPECT_EQ(converted.bitcastToAPInt().getZExtValue(), machineBits) << value.toString();
  };
  const fltSemantics &half = APFloat::IEEEhalf();
  const fltSemantics &single = APFloat::IEEEsingle();
  const fltSemantics &dbl = APFloat::IEEEdouble();

  for (const APFloat &value : floatSamples(dbl)) {
    double d = std::bit_cast<double>(value.bitcastToAPInt().getZExtValue());
    float asFloat = static_cast<float>(d);
    _Float16 asHalf = static_cast<_Float16>(d);
    check(value, single, std::bit_cast<uint32_t>(asFloat), std::isnan(d));
    check(value, half, std::bit_cast<uint16_t>(asHalf), std::isnan(d));
  }
  for (const APFloat &value : floatSamples(single)) {
    float s = std::bit_cast<float>(uint32_t(value.bitcastToAPInt().getZExtValue()));
    check(value, dbl, std::bit_cast<uint64_t>(static_cast<double>(s)), std::isnan(s));
    check(value, half, std::bit_cast<uint16_t>(static_cast<_Float16>(s)), std::isnan(s));
  }
  for (uint32_t pattern = 0; pattern < 65536; ++pattern) {
    APFloat value(half, APInt(16, pattern));
    _Float16 h = std::bit_cast<_Float16>(uint16_t(pattern));
    float s = static_cast<float>(h);
    check(value, single, std::bit_cast<uint32_t>(s), std::isnan(s));
    check(value, dbl, std::bit_cast<uint64_t>(static_cast<double>(h)), std::isnan(s));
  }
}

//===- Before verification -------------------------------------------------===//

/// The components inference gives for `op`, described as text.
std::vector<std::string> inferredShapes(Operation *op) {
  auto iface = dyn_cast<InferShapedTypeOpInterface>(op);
  EXPECT_TRUE(iface);
  brenvo::SmallVector<ShapedTypeComponents, 2> components;
  if (!iface || failed(iface.inferReturnTypeComponents(components)))
    return {"failed"};
  std::vector<std::string> out;
  for (const ShapedTypeComponents &component : components)
    out.push_back(describeInferredShape(component));
  return out;
}

// Folds and inference may meet operations that would fail verification:
// missing operands, a missing block size, a rank-0 input, a constant of
// another element type. They answer without reading out of bounds.
TEST(ConversionUnverified, HooksDeclineCleanly) {
  CastFoldFixture f;
  Type f32 = f.b.getF32Type();
  auto constOf = [&](Type type, Type element) {
    auto ranked = cast<RankedTensorType>(type);
    return ConstOp::create(f.b, f.loc, type, cast<ElementsAttr>(f.splat(ranked, element)))
        .getOutput();
  };
  Type f4 = RankedTensorType::get({4}, f32);
  Value v = constOf(f4, f32);

  CastOp noOperand =
      CastOp::create(f.b, f.loc, TypeRange{f4}, ValueRange{}, brenvo::ArrayRef<NamedAttribute>{});
  EXPECT_FALSE(f.foldBits(noOperand.getOperation(), DenseElementsAttr()).has_value());
  EXPECT_EQ(inferredShapes(noOperand.getOperation()).size(), 1u);

  // A constant whose element type is not the operand's is not read as it.
  Type i8 = f.b.getIntegerType(8);
  CastOp toInt = CastOp::create(f.b, f.loc, RankedTensorType::get({4}, f.b.getIntegerType(32)), v);
  DenseElementsAttr ints = f.splat(RankedTensorType::get({4}, i8), i8);
  EXPECT_FALSE(f.foldBits(toInt.getOperation(), ints).has_value());

  Type scalar = RankedTensorType::get({}, f32);
  Type scale = RankedTensorType::get({}, Float8E8M0FNUType::get(&f.ctx));
  Type data = RankedTensorType::get({}, Float8E4M3FNType::get(&f.ctx));
  Value scalarValue = constOf(scalar, f32);
  auto rank0 = CastToBlockScaledOp::create(f.b, f.loc, TypeRange{data, scale}, scalarValue,
                                           BlockSize::BLOCK_SIZE_32);
  EXPECT_EQ(inferredShapes(rank0.getOperation()), (std::vector<std::string>{"[] f32", "[]"}));
  auto noBlockSize = CastToBlockScaledOp::create(f.b, f.loc, TypeRange{f4, f4}, ValueRange{v},
                                                 brenvo::ArrayRef<NamedAttribute>{});
  EXPECT_EQ(inferredShapes(noBlockSize.getOperation()),
            (std::vector<std::string>{"[4] f32", "[?]"}));
  auto noData = CastToBlockScaledOp::create(f.b, f.loc, TypeRange{f4, f4}, ValueRange{},
                                            brenvo::ArrayRef<NamedAttribute>{});
  EXPECT_EQ(inferredShapes(noData.getOperation()),
            (std::vector<std::string>{"unranked", "unranked"}));
  auto fromNothing = CastFromBlockScaledOp::create(f.b, f.loc, TypeRange{f4}, ValueRange{},
                                                   brenvo::ArrayRef<NamedAttribute>{});
  EXPECT_EQ(inferredShapes(fromNothing.getOperation()), std::vector<std::string>{"unranked"});
  auto rescale = RescaleOp::create(f.b, f.loc, TypeRange{f4}, ValueRange{},
                                   brenvo::ArrayRef<NamedAttribute>{});
  EXPECT_EQ(inferredShapes(rescale.getOperation()), std::vector<std::string>{"unranked"});

  // The rewrites skip a cast without its operand.
  RewritePatternSet patterns(&f.ctx);
  CastOp::getCanonicalizationPatterns(patterns, &f.ctx);
  CastToBlockScaledOp::getCanonicalizationPatterns(patterns, &f.ctx);
  GreedyRewriteConfig config;
  config.fold = false;
  (void)applyPatternsGreedily(f.module->getOperation(),
                              FrozenRewritePatternSet(std::move(patterns)), config);
}

//===- Rewrite notes --------------------------------------------------------===//

/// Collects the notes the rewrites leave for the listener.
struct NoteListener : public RewriterBase::Listener {
  void notifyMatchFailure(Location, brenvo::function_ref<void(Diagnostic &)> reason) override {
    Diagnostic note(UnknownLoc::get(context), DiagnosticSeverity::Note);
    reason(note);
    notes.push_back(note.str());
  }
  OZRELContext *context = nullptr;
  std::vector<std::string> notes;
};

/// Canonicalizes @f of `text` with the patterns of `OpT` alone, folds off,
/// and returns the notes left.
template <typename OpT>
std::vector<std::string> notesOf(tosatest::OpFixture &f, const std::string &text,
                                 OwningOpRef<ModuleOp> &module) {
  module = f.parse(text);
  EXPECT_TRUE(module) << text;
  if (!module)
    return {};
  RewritePatternSet patterns(&f.ctx);
  OpT::getCanonicalizationPatterns(patterns, &f.ctx);
  FrozenRewritePatternSet frozen(std::move(patterns));
  NoteListener listener;
  listener.context = &f.ctx;
  GreedyRewriteConfig config;
  config.fold = false;
  config.listener = &listener;
  auto func = cast<func::FuncOp>(&module->getBody()->front());
  (void)runGreedyRewrite(func.getBody(), frozen, config);
  return listener.notes;
}

/// The number of operations named `name` in @f.
size_t countOps(ModuleOp module, brenvo::StringRef name) {
  size_t count = 0;
  module->walk([&](Operation *op) { count += op->getName().getStringRef() == name; });
  return count;
}

TEST(ConversionRewrites, CastChainNotes) {
  struct Case {
    const char *a, *b, *c;
    const char *note;
  };
  const char *narrowing = "inner cast operation is narrowing";
  const Case cases[] = {
      {"i32", "i8", "i32", narrowing},
      {"f32", "f16", "f32", narrowing},
      {"i8", "f32", "i32", narrowing},
      {"ui8", "i16", "i32", narrowing},
      {"f16", "f32", "bf16", "avoid introducing fp16 -> bf16 casts which are not legal in TOSA"},
      {"bf16", "f32", "f16", "avoid introducing bf16 -> fp16 casts which are not legal in TOSA"},
      {"i8", "i16", "i64", "avoid introducing i8/i16 -> i64 casts which are not legal in TOSA"},
      {"ui16", "ui32", "ui64", "avoid introducing i8/i16 -> i64 casts which are not legal in TOSA"},
      {"i1", "i32", "f32",
       "avoid introducing bool/i64 to float casts which are not supported in all versions of TOSA"},
      {"f16", "f32", "i1",
       "avoid introducing float to bool/i64 casts which are not supported in all versions of TOSA"},
      {"f8E4M3FN", "f16", "f8E5M2",
       "avoid introducing f8E4M3FN -> f8E5M2 casts which are not legal in TOSA"},
      {"f8E5M2", "f16", "f8E4M3FN",
       "avoid introducing f8E5M2 -> f8E4M3FN casts which are not legal in TOSA"},
      {"f8E5M2", "f32", "i32",
       "avoid introducing fp8 -> integer casts which are not legal in TOSA"},
      {"i8", "f16", "f8E4M3FN",
       "avoid introducing integer -> fp8 casts which are not legal in TOSA"},
      {"f32", "f64", "f32",
       "only integer and f32, f16, bf16, f8E4M3FN, f8E5M2 types are supported"},
      {"f16", "f8E8M0FNU", "f16",
       "only integer and f32, f16, bf16, f8E4M3FN, f8E5M2 types are supported"},
      // Float chains by the format table: each inner cast here narrows.
      {"bf16", "f16", "f32", narrowing},
      {"f8E4M3FN", "f8E5M2", "f16", narrowing},
      {"f8E5M2", "f8E4M3FN", "f32", narrowing},
      {"f16", "f8E5M2", "f16", narrowing},
  };
  for (const Case &c : cases) {
    tosatest::OpFixture f;
    OwningOpRef<ModuleOp> module;
    std::string text = std::string("func.func @f(%x: tensor<4x") + c.a + ">) -> tensor<4x" + c.c +
                       "> {\n  %0 = tosa.cast %x : (tensor<4x" + c.a + ">) -> tensor<4x" + c.b +
                       ">\n  %1 = tosa.cast %0 : (tensor<4x" + c.b + ">) -> tensor<4x" + c.c +
                       ">\n  return %1 : tensor<4x" + c.c + ">\n}\n";
    std::vector<std::string> notes = notesOf<CastOp>(f, text, module);
    // The inner cast reads a block argument.
    std::vector<std::string> expected = {"input must be cast operation", c.note};
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(notes, expected) << c.a << " -> " << c.b << " -> " << c.c;
    EXPECT_EQ(countOps(*module, "tosa.cast"), 2u) << c.a << " -> " << c.b << " -> " << c.c;
    EXPECT_TRUE(f.messages.empty());
  }
}

TEST(ConversionRewrites, NonNarrowingFloatChainsBecomeOneCast) {
  // The "no" cells of the format table off its diagonal, each as an inner
  // cast whose direct replacement is legal.
  const char *chains[][3] = {
      {"f16", "f32", "f32"},       {"bf16", "f32", "f32"},   {"f8E4M3FN", "f16", "f32"},
      {"f8E4M3FN", "bf16", "f32"}, {"f8E5M2", "f16", "f32"}, {"f8E5M2", "bf16", "bf16"},
      {"f8E4M3FN", "f32", "f16"},
  };
  for (auto &chain : chains) {
    tosatest::OpFixture f;
    OwningOpRef<ModuleOp> module;
    std::string text = std::string("func.func @f(%x: tensor<4x") + chain[0] + ">) -> tensor<4x" +
                       chain[2] + "> {\n  %0 = tosa.cast %x : (tensor<4x" + chain[0] +
                       ">) -> tensor<4x" + chain[1] + ">\n  %1 = tosa.cast %0 : (tensor<4x" +
                       chain[1] + ">) -> tensor<4x" + chain[2] + ">\n  return %1 : tensor<4x" +
                       chain[2] + ">\n}\n";
    (void)notesOf<CastOp>(f, text, module);
    auto func = cast<func::FuncOp>(&module->getBody()->front());
    Operation *ret = func.getBody().front().getTerminator();
    auto direct = dyn_cast_or_null<CastOp>(ret->getOperand(0).getDefiningOp());
    ASSERT_TRUE(direct) << chain[0] << " -> " << chain[1];
    EXPECT_EQ(direct.getInput(), func.getBody().front().getArgument(0))
        << chain[0] << " -> " << chain[1] << " -> " << chain[2];
  }
}

TEST(ConversionRewrites, BlockScaledNotes) {
  struct Case {
    const char *body;
    const char *results;
    const char *note;
  };
  const Case cases[] = {
      {"%1:2 = tosa.cast_to_block_scaled %x {block_size = BLOCK_SIZE_32} : (tensor<4x64xf32>) -> "
       "(tensor<4x64xf8E4M3FN>, tensor<4x2xf8E8M0FNU>)",
       "tensor<4x64xf8E4M3FN>, tensor<4x2xf8E8M0FNU>",
       "input must be cast_from_block_scaled operation"},
      {"%0 = tosa.cast_from_block_scaled %d, %s {block_size = BLOCK_SIZE_32} : "
       "(tensor<4x64xf8E4M3FN>, tensor<4x2xf8E8M0FNU>) -> tensor<4x64xf32>\n"
       "  %1:2 = tosa.cast_to_block_scaled %0 {block_size = BLOCK_SIZE_32} : (tensor<4x64xf32>) "
       "-> (tensor<4x64xf8E4M3FN>, tensor<4x?xf8E8M0FNU>)",
       "tensor<4x64xf8E4M3FN>, tensor<4x?xf8E8M0FNU>",
       "inputs types to cast_from_block_scaled operation must match output types to "
       "cast_to_block_scaled"},
      {"%0 = tosa.cast_from_block_scaled %ud, %us {block_size = BLOCK_SIZE_1} : "
       "(tensor<*xf8E4M3FN>, tensor<*xf8E8M0FNU>) -> tensor<4x64xf32>\n"
       "  %1:2 = tosa.cast_to_block_scaled %0 {block_size = BLOCK_SIZE_32} : (tensor<4x64xf32>) "
       "-> (tensor<*xf8E4M3FN>, tensor<*xf8E8M0FNU>)",
       "tensor<*xf8E4M3FN>, tensor<*xf8E8M0FNU>",
       "block sizes for cast_from_block_scaled and cast_to_block_scaled must match"},
  };
  for (const Case &c : cases) {
    tosatest::OpFixture f;
    OwningOpRef<ModuleOp> module;
    // The split's results are returned, so that it is not dead.
    std::string text = std::string("func.func @f(%x: tensor<4x64xf32>, %d: tensor<4x64xf8E4M3FN>, "
                                   "%s: tensor<4x2xf8E8M0FNU>, %ud: tensor<*xf8E4M3FN>, "
                                   "%us: tensor<*xf8E8M0FNU>) -> (") +
                       c.results + ") {\n  " + c.body + "\n  return %1#0, %1#1 : " + c.results +
                       "\n}\n";
    EXPECT_EQ(notesOf<CastToBlockScaledOp>(f, text, module), std::vector<std::string>{c.note});
    EXPECT_EQ(countOps(*module, "tosa.cast_to_block_scaled"), 1u) << c.note;
  }
}

} // namespace
