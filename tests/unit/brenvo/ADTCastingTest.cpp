/*
 * Tests the casting templates, the result types and function_ref on small local types. Shape and
 * its subclasses carry a kind tag that their classof functions read, and the ShapeRef handles and
 * SquareOp wrap pointers to the same objects, so one hierarchy serves pointer casts, handle casts
 * and casts from pointer to handle. Dog is cast through its own CastInfo specialisation instead.
 * The result tests send FakeDiagnostic, half and parseStep through the conversions between
 * LogicalResult, FailureOr, ParseResult and OptionalParseResult. Each test builds its own objects,
 * so their order does not matter.
 */
#include "brenvo/Casting.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/STLFunctionalExtras.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace brenvo;

namespace {

// A pointer hierarchy tagged by kind: Shape > {Circle, Polygon > {Square, Triangle}}.
struct Shape {
  enum Kind { CircleKind, SquareKind, TriangleKind };
  explicit Shape(Kind k) : kind(k) {}
  Kind kind;
};
struct Circle : Shape {
  Circle() : Shape(CircleKind) {}
  static bool classof(const Shape *s) { return s->kind == CircleKind; }
};
struct Polygon : Shape {
  using Shape::Shape;
  // An intermediate class has no kind of its own and must accept the kinds of its subclasses. A
  // new subclass of Polygon has to be added here, or isa<Polygon> will reject it.
  static bool classof(const Shape *s) { return s->kind == SquareKind || s->kind == TriangleKind; }
};
struct Square : Polygon {
  Square() : Polygon(SquareKind) {}
  static bool classof(const Shape *s) { return s->kind == SquareKind; }
};
struct Triangle : Polygon {
  Triangle() : Polygon(TriangleKind) {}
  static bool classof(const Shape *s) { return s->kind == TriangleKind; }
};

// A value-handle hierarchy over the same objects, like the IR's type handles.
class ShapeRef {
public:
  ShapeRef() = default;
  explicit ShapeRef(const Shape *s) : impl(s) {}
  // Explicit, so a handle can be tested for null in a condition without turning into a number
  // elsewhere.
  explicit operator bool() const { return impl != nullptr; }
  const Shape *impl = nullptr;
};
class CircleRef : public ShapeRef {
public:
  using ShapeRef::ShapeRef;
  // Converts from the base handle without looking at the kind, so the check has to happen through
  // classof before this runs.
  CircleRef(ShapeRef r) : ShapeRef(r.impl) {}
  // Reads through impl, so the handle must not be null. The null-tolerant casts have to test the
  // handle before they come here.
  static bool classof(ShapeRef r) { return r.impl->kind == Shape::CircleKind; }
};
class SquareRef : public ShapeRef {
public:
  using ShapeRef::ShapeRef;
  SquareRef(ShapeRef r) : ShapeRef(r.impl) {}
  static bool classof(ShapeRef r) { return r.impl->kind == Shape::SquareKind; }
};

// A handle built over a pointer, like an operation class over an operation.
class SquareOp {
public:
  SquareOp() = default;
  // Takes a non-const Shape, unlike the ShapeRef handles, and does not check the kind; classof
  // does that.
  explicit SquareOp(Shape *s) : shape(s) {}
  static bool classof(Shape *s) { return s->kind == Shape::SquareKind; }
  explicit operator bool() const { return shape != nullptr; }
  Shape *shape = nullptr;
};

} // namespace

TEST(CastingTest, PointersAcrossAHierarchy) {
  Circle circle;
  Square square;
  Triangle triangle;
  // Going through the base pointer hides the concrete types, so the casts below must ask classof
  // at run time.
  Shape *shapes[] = {&circle, &square, &triangle};

  EXPECT_TRUE(isa<Circle>(shapes[0]));
  EXPECT_FALSE(isa<Polygon>(shapes[0]));
  EXPECT_TRUE(isa<Polygon>(shapes[1]));
  EXPECT_TRUE(isa<Polygon>(shapes[2]));
  // With several types isa is true if one of them matches. The extra parentheses keep the macro
  // from splitting its argument at the comma.
  EXPECT_TRUE((isa<Circle, Triangle>(shapes[2])));
  EXPECT_FALSE((isa<Circle, Square>(shapes[2])));

  Square *sq = cast<Square>(shapes[1]);
  static_assert(std::is_same_v<decltype(sq), Square *>);
  EXPECT_EQ(sq, &square);
  EXPECT_EQ(dyn_cast<Square>(shapes[2]), nullptr);
  EXPECT_EQ(dyn_cast<Triangle>(shapes[2]), &triangle);
  // Upcasts need no classof and always succeed.
  Polygon *poly = &square;
  // Shape declares no classof, so this compiles only because a cast to a base is settled from the
  // static types.
  EXPECT_TRUE(isa<Shape>(poly));
  EXPECT_EQ(cast<Shape>(poly), static_cast<Shape *>(&square));

  // Constness carries over.
  const Shape *cs = &triangle;
  auto ct = dyn_cast<Triangle>(cs);
  // The cast was asked for a plain Triangle; the const comes from the source pointer.
  static_assert(std::is_same_v<decltype(ct), const Triangle *>);
  EXPECT_EQ(ct, &triangle);
}

TEST(CastingTest, NullPointersAndNullHandles) {
  Shape *none = nullptr;
  // Circle::classof would dereference the null pointer, so the null test has to come before it.
  EXPECT_EQ(dyn_cast_or_null<Circle>(none), nullptr);
  EXPECT_EQ(cast_or_null<Circle>(none), nullptr);
  EXPECT_FALSE(isa_and_nonnull<Circle>(none));
  Circle circle;
  Shape *some = &circle;
  EXPECT_TRUE(isa_and_nonnull<Circle>(some));
  EXPECT_EQ(dyn_cast_or_null<Circle>(some), &circle);
  // Here the pointer is valid and the kind is wrong; the result is null just the same.
  EXPECT_EQ(dyn_cast_or_null<Square>(some), nullptr);

  ShapeRef nullRef;
  // The handle itself is an object, but its impl is null; the cast must look at the handle's own
  // truth value.
  EXPECT_FALSE(dyn_cast_or_null<CircleRef>(nullRef));
  EXPECT_FALSE(isa_and_nonnull<CircleRef>(nullRef));
}

TEST(CastingTest, ValueHandlesAndHandlesOverPointers) {
  Circle circle;
  Square square;
  ShapeRef c(&circle), s(&square);
  EXPECT_TRUE(isa<CircleRef>(c));
  EXPECT_TRUE((isa<SquareRef, CircleRef>(c)));
  CircleRef cr = cast<CircleRef>(c);
  // Handles are cast by value: the result is a CircleRef and not a pointer to one.
  static_assert(std::is_same_v<decltype(cr), CircleRef>);
  EXPECT_EQ(cr.impl, &circle);
  EXPECT_FALSE(dyn_cast<CircleRef>(s)) << "a failed dyn_cast is a null handle";
  EXPECT_EQ(dyn_cast<SquareRef>(s).impl, &square);
  // Upcast of a handle.
  EXPECT_TRUE(isa<ShapeRef>(cr));

  Shape *raw = &square;
  auto op = dyn_cast<SquareOp>(raw);
  // The source is a pointer but the result is the handle itself, since SquareOp is built from a
  // Shape pointer. A failed cast therefore gives a SquareOp whose shape is null.
  static_assert(std::is_same_v<decltype(op), SquareOp>);
  EXPECT_EQ(op.shape, &square);
  Shape *other = &circle;
  EXPECT_FALSE(dyn_cast<SquareOp>(other));
  EXPECT_FALSE(dyn_cast_or_null<SquareOp>(static_cast<Shape *>(nullptr)));
}

namespace {
struct Animal {
  std::string name;
};
// Unrelated to Animal by inheritance and without classof, so the generic rule has nothing to work
// with.
struct Dog {
  const Animal *animal;
};
} // namespace

// A type with no classof, cast by its own rule.
template <>
struct brenvo::CastInfo<Dog, const Animal *> {
  using CastResultType = Dog;
  // Answers isa and decides which way dyn_cast goes: doCast if true, castFailed if false. It reads
  // the name, so the pointer must not be null.
  static bool isPossible(const Animal *a) { return a->name == "dog"; }
  static Dog doCast(const Animal *a) { return Dog{a}; }
  static Dog castFailed() { return Dog{nullptr}; }
};

TEST(CastingTest, SpecialisedCastInfo) {
  Animal dog{"dog"}, cat{"cat"};
  const Animal *d = &dog, *c = &cat;
  EXPECT_TRUE(isa<Dog>(d));
  EXPECT_FALSE(isa<Dog>(c));
  EXPECT_EQ(dyn_cast<Dog>(d).animal, &dog);
  // The null animal comes from castFailed, as Dog has no null state that the templates could know
  // of.
  EXPECT_EQ(dyn_cast<Dog>(c).animal, nullptr);
}

namespace {
/// Stands in for a diagnostic: reports failure when converted.
struct FakeDiagnostic {
  operator LogicalResult() const { return failure(); }
};

// Returns a value or a failure from the same function: half(8) holds 4, while half(7) goes through
// the diagnostic's conversion and holds nothing.
FailureOr<int> half(int x) {
  if (x % 2)
    return FakeDiagnostic();
  return x / 2;
}

ParseResult parseStep(std::vector<int> &trace, int id, bool fail) {
  // Recorded before the result is returned, so the trace shows which steps ran, including one that
  // failed.
  trace.push_back(id);
  return failure(fail);
}
} // namespace

TEST(LogicalResultTest, ResultsAndTheirConversions) {
  EXPECT_TRUE(succeeded(success()));
  EXPECT_TRUE(failed(failure()));
  // The argument can reverse the name: success(false) is a failure and failure(false) is a
  // success.
  EXPECT_TRUE(failed(success(false)));
  EXPECT_TRUE(succeeded(failure(false)));

  FailureOr<int> ok = half(8), bad = half(7);
  EXPECT_TRUE(succeeded(ok));
  EXPECT_EQ(*ok, 4);
  EXPECT_TRUE(failed(bad));
  EXPECT_FALSE(bad.has_value());
  LogicalResult asResult = ok;
  EXPECT_TRUE(succeeded(asResult));
  FailureOr<std::string> text = std::string("x");
  EXPECT_EQ(text->size(), 1u);
  FailureOr<std::string> none = failure();
  EXPECT_TRUE(failed(none));

  // ParseResult reads true on failure, so `||` stops at the first failing step.
  std::vector<int> trace;
  // Step 1 reads false, step 2 reads true and ends the expression, so step 3 does not run and the
  // trace is {1, 2}.
  bool anyFailed =
      parseStep(trace, 1, false) || parseStep(trace, 2, true) || parseStep(trace, 3, false);
  EXPECT_TRUE(anyFailed);
  EXPECT_EQ(trace, (std::vector<int>{1, 2}));
  ParseResult fromDiag = FakeDiagnostic();
  EXPECT_TRUE(fromDiag);

  // Three states are told apart: no result at all, a present success and a present failure.
  // has_value speaks only of presence, so it is true for broken too.
  OptionalParseResult nothing, good = success(), broken = FakeDiagnostic();
  EXPECT_FALSE(nothing.has_value());
  EXPECT_TRUE(good.has_value());
  EXPECT_TRUE(succeeded(*good));
  EXPECT_TRUE(broken.has_value());
  EXPECT_TRUE(failed(broken.value()));
}

namespace {
int applyTwice(function_ref<int(int)> f, int x) {
  return f(f(x));
}
int addOne(int x) {
  return x + 1;
}
} // namespace

TEST(FunctionRefTest, CallsWhatItRefersTo) {
  int calls = 0;
  auto counting = [&](int x) {
    ++calls;
    return x * 3;
  };
  // 2 becomes 6 and then 18. The count of 2 shows that the calls reached the original lambda and
  // its captured counter.
  EXPECT_EQ(applyTwice(counting, 2), 18);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(applyTwice(addOne, 5), 7);
  std::unique_ptr<int> owned = std::make_unique<int>(10);
  auto moveOnly = [p = std::move(owned)](int x) { return x + *p; };
  // The lambda owns a unique_ptr and cannot be copied, so it must be called in place: 1 becomes
  // 11, then 21.
  EXPECT_EQ(applyTwice(moveOnly, 1), 21);
  function_ref<int(int)> empty;
  EXPECT_FALSE(empty);
  function_ref<void(std::string &)> append = [](std::string &s) { s += "!"; };
  std::string s = "hi";
  append(s);
  EXPECT_EQ(s, "hi!");
}
