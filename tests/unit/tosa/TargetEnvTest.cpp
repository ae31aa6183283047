// The target environment: version arithmetic, level limits, minimum versions,
// cooperative profiles, the checks of a TargetEnvAttr and the search for the
// attribute that governs an operation.

#include "tosa/TargetEnv.h"

#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OwningOpRef.h"
#include "tosa/TosaDialect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ozrel;
using namespace ozrel::tosa;

namespace {

using P = Profile;
using E = Extension;
using V = SpecificationVersion;

// The tests go from the plain tables, such as version order, level limits, minimum versions and
// cooperative profiles, to the code that combines them when an attribute is verified or turned
// into a TargetEnv, and end with the lookup through nested modules. The first groups need no
// context. The later ones share a fixture that owns a context and records diagnostics, and the
// lookup fixture adds a small module tree on top of it. Many tables are indexed by the numeric
// value of an enumerator, so renumbering an enumeration breaks them even if the behaviour is
// unchanged.
constexpr V k10 = V::V_1_0;
constexpr V k11 = V::V_1_1_DRAFT;

/// A context with the dialect, collecting the text and location of every diagnostic.
class TargetEnvTest : public ::testing::Test {
protected:
  // The dialects are loaded before a test creates their attributes or operations. The handler
  // captures this and stores text and location in step, so the same index in both vectors belongs
  // to one diagnostic; returning success marks the diagnostic as handled.
  TargetEnvTest() {
    ctx.getOrLoadDialect<TosaDialect>();
    ctx.getOrLoadDialect<func::FuncDialect>();
    handler = ctx.getDiagEngine().registerHandler([this](Diagnostic &diag) {
      errors.push_back(diag.str());
      locations.push_back(diag.getLocation());
      return success();
    });
  }
  // The handler writes into members of this object, so it is removed before they are destroyed.
  ~TargetEnvTest() override { ctx.getDiagEngine().eraseHandler(handler); }

  // Builds the attribute without checking that its parts fit together. The verify tests depend on
  // this, since they pass values outside the enumerations, repeats and extensions that lack their
  // profile.
  TargetEnvAttr env(V version, Level level, std::vector<Profile> profiles,
                    std::vector<Extension> extensions) {
    return TargetEnvAttr::get(&ctx, version, level, profiles, extensions);
  }

  /// The one error verifying `attr` reports, or "" when it passes; fails the
  /// test when the result and the diagnostics disagree.
  std::string verifyError(TargetEnvAttr attr) {
    // Both vectors are emptied first, so one test can call this many times and see the result of
    // the latest call alone.
    errors.clear();
    locations.clear();
    bool ok = succeeded(TargetEnv::verifyTargetInformation(attr, loc));
    // A failure must come with a diagnostic and a success must be silent; either one without the
    // other is a mismatch.
    EXPECT_EQ(ok, errors.empty());
    EXPECT_LE(errors.size(), 1u);
    if (errors.empty())
      return "";
    // The error has to carry the location given by the caller, not an unknown one.
    EXPECT_EQ(locations.front(), loc);
    return errors.front();
  }

  // Declared before the other members because loc is initialised from it, and members are built in
  // declaration order. It is also destroyed after them.
  OZRELContext ctx;
  DiagnosticEngine::HandlerID handler;
  Location loc = FileLineColLoc::get(&ctx, "env.ir", 3, 7);
  std::vector<std::string> errors;
  std::vector<Location> locations;
};

// Covers the printed form, the conversion from the enumeration and the order used to test a target
// against a minimum.
TEST(TosaSpecificationVersionTest, TextAndCompatibility) {
  // The draft flag adds a suffix after the minor number and is false when left out, so the
  // two-argument form prints as plain 0.0.
  EXPECT_EQ(stringifyVersion(TosaSpecificationVersion(1, 1, true)), "1.1.draft");
  EXPECT_EQ(stringifyVersion(TosaSpecificationVersion(1, 0, false)), "1.0");
  EXPECT_EQ(stringifyVersion(TosaSpecificationVersion(0, 0)), "0.0");
  EXPECT_EQ(stringifyVersion(TosaSpecificationVersion(12, 34, true)), "12.34.draft");

  // From the enumeration: only "1.0" is 1.0; everything else is 1.1.draft.
  EXPECT_EQ(TosaSpecificationVersion(k10), TosaSpecificationVersion(1, 0, false));
  EXPECT_EQ(TosaSpecificationVersion(k11), TosaSpecificationVersion(1, 1, true));
  EXPECT_EQ(TosaSpecificationVersion(static_cast<V>(7)), TosaSpecificationVersion(1, 1, true));

  // Major numbers must be equal, so 2.0 does not satisfy 1.0 and 1.0 does not satisfy 0.0. Within
  // one major a higher minor is enough, even as a draft: 1.2.draft satisfies 1.1. With equal
  // minors a final version satisfies a draft minimum, but a draft does not satisfy a final one.
  struct Case {
    TosaSpecificationVersion target, minimum;
    bool satisfied;
  };
  const Case cases[] = {
      {{1, 0}, {1, 0}, true},        {{1, 1, true}, {1, 0}, true},
      {{1, 0}, {1, 1, true}, false}, {{1, 1, true}, {1, 1, true}, true},
      {{1, 1}, {1, 1, true}, true},  {{1, 1, true}, {1, 1}, false},
      {{1, 0}, {0, 0}, false},       {{1, 1, true}, {0, 0}, false},
      {{2, 0}, {1, 0}, false},       {{1, 2, true}, {1, 1}, true},
      {{1, 0, true}, {1, 0}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.target.isBackwardsCompatibleWith(c.minimum), c.satisfied)
        << stringifyVersion(c.target) << " against " << stringifyVersion(c.minimum);
}

TEST(TosaLevelTest, LimitsOfEachLevel) {
  // Flattens the limits into one vector so a single comparison checks them together. The expected
  // vectors below must list the numbers in this same order.
  auto limits = [](const TosaLevel &l) {
    return std::vector<int32_t>{
        l.MAX_RANK,      l.MAX_KERNEL,  l.MAX_STRIDE,           l.MAX_SCALE,
        l.MAX_LOG2_SIZE, l.MAX_NESTING, l.MAX_TENSOR_LIST_SIZE, l.MAX_SHAPE_LEN};
  };
  const std::vector<int32_t> eightK = {6, 8192, 8192, 256, 31, 6, 64, 16};
  const std::vector<int32_t> none = {32, INT32_MAX, INT32_MAX, 2048, 63, 256, 256, 64};

  EXPECT_EQ(limits(getTosaLevelFromEnum(Level::eightK)), eightK);
  EXPECT_EQ(limits(getTosaLevelFromEnum(Level::none)), none);
  // A level outside the enumeration gets the limits of none, which are the wider ones, rather than
  // those of eightK.
  EXPECT_EQ(limits(getTosaLevelFromEnum(static_cast<Level>(2))), none);
  EXPECT_EQ(limits(getTosaLevelFromEnum(static_cast<Level>(0xFFFFFFFFu))), none);
  EXPECT_EQ(limits(TOSA_LEVEL_EIGHTK), eightK);
  EXPECT_EQ(limits(TOSA_LEVEL_NONE), none);
}

// Entries without a real minimum, namely none and values outside the enumeration, return 0.0. This
// does not mean that they are accepted: a 1.x target has another major number, so verification
// rejects them.
TEST(TargetEnvTables, MinimumVersions) {
  const TosaSpecificationVersion v00(0, 0), v10(1, 0), v11d(1, 1, true);
  EXPECT_EQ(getMinVersion(P::none), v00);
  EXPECT_EQ(getMinVersion(P::pro_int), v10);
  EXPECT_EQ(getMinVersion(P::pro_fp), v10);
  EXPECT_EQ(getMinVersion(static_cast<P>(3)), v00);

  // Every extension by its numeric value, 0 to 15, then one outside.
  const TosaSpecificationVersion byValue[] = {v00, v10, v10, v10, v10,  v10,  v10,  v10,
                                              v10, v10, v10, v10, v11d, v11d, v11d, v11d};
  // The index is the numeric value of the extension. Values 1 to 11 need 1.0 and 12 to 15 need
  // 1.1.draft, which is what separates the two target versions in the verify table.
  for (uint32_t value = 0; value < 16; ++value)
    EXPECT_EQ(getMinVersion(static_cast<E>(value)), byValue[value]) << "extension " << value;
  EXPECT_EQ(getMinVersion(static_cast<E>(16)), v00);

  // Both levels need just 1.0, so neither enumerated version can be too old for a level.
  EXPECT_EQ(getMinVersion(Level::none), v10);
  EXPECT_EQ(getMinVersion(Level::eightK), v10);
}

// One enabled profile from the list is enough for an extension. The comparison is sensitive to
// order, and pro_fp comes before pro_int because the list is printed in that order in the error
// text.
TEST(TargetEnvTables, CooperativeProfiles) {
  const std::vector<P> intOnly = {P::pro_int}, fpOnly = {P::pro_fp}, both = {P::pro_fp, P::pro_int},
                       nothing = {};
  // Indexed by the extension's numeric value.
  const std::vector<P> byValue[] = {nothing, intOnly, intOnly, fpOnly,  fpOnly,  fpOnly,
                                    fpOnly,  both,    both,    intOnly, intOnly, both,
                                    fpOnly,  both,    fpOnly,  both};
  for (uint32_t value = 0; value < 16; ++value) {
    brenvo::SmallVector<Profile, 2> got = getCooperativeProfiles(static_cast<E>(value));
    EXPECT_EQ(std::vector<P>(got.begin(), got.end()), byValue[value]) << "extension " << value;
  }
  // An unknown extension gives an empty list instead of failing. During verification it is already
  // turned down by its 0.0 minimum version.
  EXPECT_TRUE(getCooperativeProfiles(static_cast<E>(40)).empty());
}

// Checking stops at the first problem, so each failing case has exactly one message. In the case
// where the first failing extension wins, bf16 passes with pro_fp under 1.0, int4 fails for want
// of pro_int, and shape is not reached although it would fail on its version. An unknown value
// prints as an empty name between the quotes.
TEST_F(TargetEnvTest, VerifyTargetInformation) {
  const std::string shape10 = "extension 'shape' is not compatible with the target version 1.0, "
                              "minimum required version is 1.1.draft";
  struct Case {
    // Labels the case in the failure output and plays no part in the check.
    const char *what;
    V version;
    Level level;
    std::vector<Profile> profiles;
    std::vector<Extension> extensions;
    // Empty when the attribute should pass, matching what verifyError returns then.
    std::string error;
  };
  const Case cases[] = {
      {"default", k10, Level::eightK, {P::pro_int, P::pro_fp}, {}, ""},
      {"level none", k11, Level::none, {P::pro_fp}, {}, ""},
      {"nothing enabled", k10, Level::eightK, {}, {}, ""},
      {"shape needs 1.1.draft", k10, Level::eightK, {P::pro_int}, {E::shape}, shape10},
      {"shape under 1.1.draft", k11, Level::eightK, {P::pro_int}, {E::shape}, ""},
      {"every 1.1.draft extension",
       k11,
       Level::eightK,
       {P::pro_fp},
       {E::mxfp, E::int64, E::mxfp_conv, E::shape},
       ""},
      {"int64 under 1.0",
       k10,
       Level::none,
       {P::pro_fp},
       {E::int64},
       "extension 'int64' is not compatible with the target version 1.0, minimum required "
       "version is 1.1.draft"},
      {"int16 without pro_int",
       k10,
       Level::eightK,
       {P::pro_fp},
       {E::int16},
       "use of extension 'int16' requires any of profiles: [pro_int] to be enabled in the "
       "target"},
      {"bf16 without pro_fp",
       k11,
       Level::eightK,
       {P::pro_int},
       {E::bf16},
       "use of extension 'bf16' requires any of profiles: [pro_fp] to be enabled in the target"},
      {"variable without profiles",
       k10,
       Level::eightK,
       {},
       {E::variable},
       "use of extension 'variable' requires any of profiles: [pro_fp, pro_int] to be enabled "
       "in the target"},
      {"variable with pro_int alone", k10, Level::eightK, {P::pro_int}, {E::variable}, ""},
      {"profile none under 1.0",
       k10,
       Level::eightK,
       {P::none},
       {},
       "profile 'none' is not compatible with the target version 1.0, minimum required version "
       "is 0.0"},
      {"profile none under 1.1.draft",
       k11,
       Level::eightK,
       {P::pro_int, P::none},
       {},
       "profile 'none' is not compatible with the target version 1.1.draft, minimum required "
       "version is 0.0"},
      {"extension none under 1.0",
       k10,
       Level::eightK,
       {P::pro_int, P::pro_fp},
       {E::none},
       "extension 'none' is not compatible with the target version 1.0, minimum required "
       "version is 0.0"},
      {"extension none under 1.1.draft",
       k11,
       Level::eightK,
       {P::pro_fp},
       {E::bf16, E::none},
       "extension 'none' is not compatible with the target version 1.1.draft, minimum required "
       "version is 0.0"},
      // Profiles come first, whatever the extensions hold.
      {"profile before extension",
       k10,
       Level::eightK,
       {P::none},
       {E::shape, E::int16},
       "profile 'none' is not compatible with the target version 1.0, minimum required version "
       "is 0.0"},
      // Per extension, its version comes before its profiles; extensions in stored order.
      {"first failing extension wins",
       k10,
       Level::eightK,
       {P::pro_fp},
       {E::bf16, E::int4, E::shape},
       "use of extension 'int4' requires any of profiles: [pro_int] to be enabled in the target"},
      {"version before cooperative profiles",
       k10,
       Level::eightK,
       {},
       {E::mxfp},
       "extension 'mxfp' is not compatible with the target version 1.0, minimum required "
       "version is 1.1.draft"},
      {"repeats are no error",
       k10,
       Level::eightK,
       {P::pro_int, P::pro_int},
       {E::int16, E::int16, E::doubleround},
       ""},
      {"profile outside the enumeration",
       k10,
       Level::eightK,
       {static_cast<P>(9)},
       {},
       "profile '' is not compatible with the target version 1.0, minimum required version is "
       "0.0"},
      {"extension outside the enumeration",
       k11,
       Level::eightK,
       {P::pro_int},
       {static_cast<E>(99)},
       "extension '' is not compatible with the target version 1.1.draft, minimum required "
       "version is 0.0"},
      {"version outside the enumeration reads as 1.1.draft",
       static_cast<V>(5),
       Level::eightK,
       {P::pro_int},
       {E::shape},
       ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(verifyError(env(c.version, c.level, c.profiles, c.extensions)), c.error) << c.what;
}

// Creation verifies the attribute first and yields nothing if that fails. On success it turns the
// lists into sets and replaces the level by its limits.
TEST_F(TargetEnvTest, CreateFromAttr) {
  // Uses the default attribute, which also shows that a passing verification reports nothing.
  std::optional<TargetEnv> def = TargetEnv::createTargetEnvFromAttr(getDefaultTargetEnv(&ctx), loc);
  ASSERT_TRUE(def.has_value());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(def->getSpecVersion(), TosaSpecificationVersion(1, 0, false));
  EXPECT_EQ(def->getLevel(), TOSA_LEVEL_EIGHTK);
  EXPECT_EQ(def->getEnabledProfiles().size(), 2u);
  EXPECT_TRUE(def->allows(P::pro_int));
  EXPECT_TRUE(def->allows(P::pro_fp));
  // The value none is not enabled implicitly; only listed profiles count.
  EXPECT_FALSE(def->allows(P::none));
  EXPECT_TRUE(def->getEnabledExtensions().empty());
  EXPECT_FALSE(def->allows(E::int16));

  // Repeats collapse; the level maps to its limits.
  std::optional<TargetEnv> rep =
      TargetEnv::createTargetEnvFromAttr(env(k11, Level::none, {P::pro_fp, P::pro_fp, P::pro_fp},
                                             {E::bf16, E::shape, E::bf16, E::variable, E::shape}),
                                         loc);
  ASSERT_TRUE(rep.has_value());
  EXPECT_EQ(rep->getSpecVersion(), TosaSpecificationVersion(1, 1, true));
  EXPECT_EQ(rep->getLevel(), TOSA_LEVEL_NONE);
  // Three mentions of pro_fp give one entry, and on the next line five extensions give three:
  // bf16, shape and variable.
  EXPECT_EQ(rep->getEnabledProfiles().size(), 1u);
  EXPECT_EQ(rep->getEnabledExtensions().size(), 3u);
  // The all form needs each listed item and the any form needs just one. With pro_fp alone
  // enabled, the pair pro_int and pro_fp passes the any form and fails the all form below.
  EXPECT_TRUE(rep->allowsAllOf({E::bf16, E::shape, E::variable}));
  EXPECT_FALSE(rep->allowsAllOf({E::bf16, E::fft}));
  EXPECT_TRUE(rep->allowsAnyOf({E::fft, E::variable}));
  EXPECT_FALSE(rep->allowsAnyOf({E::fft, E::int4}));
  EXPECT_TRUE(rep->allowsAnyOf({P::pro_int, P::pro_fp}));
  EXPECT_FALSE(rep->allowsAllOf({P::pro_int, P::pro_fp}));

  // More distinct extensions than the inline room still land in the set.
  std::optional<TargetEnv> many = TargetEnv::createTargetEnvFromAttr(
      env(k11, Level::eightK, {P::pro_int, P::pro_fp},
          {E::int16, E::int4, E::bf16, E::fp8e4m3, E::fp8e5m2, E::fft, E::variable, E::controlflow,
           E::doubleround, E::inexactround, E::dynamic, E::mxfp, E::int64, E::mxfp_conv, E::shape}),
      loc);
  // This list can pass verification because the target is 1.1.draft and both profiles are on. It
  // leaves out none, which would be rejected, so values 1 to 15 make 15 entries.
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->getEnabledExtensions().size(), 15u);
  for (uint32_t value = 1; value < 16; ++value)
    EXPECT_TRUE(many->allows(static_cast<E>(value))) << value;

  // A failing attribute reports once and gives nothing.
  errors.clear();
  EXPECT_FALSE(
      TargetEnv::createTargetEnvFromAttr(env(k10, Level::eightK, {P::pro_fp}, {E::int16}), loc));
  // Guards the index below and checks that the failed creation did not report the same error
  // twice.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "use of extension 'int16' requires any of profiles: [pro_int] to be enabled in the "
            "target");
}

// The default matters beyond this test, because lookupTargetEnvOrDefault hands it out when no
// environment is found.
TEST_F(TargetEnvTest, DefaultEnvironment) {
  TargetEnvAttr def = getDefaultTargetEnv(&ctx);
  ASSERT_TRUE(def);
  EXPECT_EQ(def.getSpecificationVersion(), k10);
  EXPECT_EQ(def.getLevel(), Level::eightK);
  // Compared as a sequence, so the order in which the attribute stores its profiles is part of the
  // expectation.
  EXPECT_EQ(std::vector<P>(def.getProfiles().begin(), def.getProfiles().end()),
            (std::vector<P>{P::pro_int, P::pro_fp}));
  EXPECT_TRUE(def.getExtensions().empty());
  // Attributes with equal parameters in one context compare equal, so building the same one by
  // hand must give the default.
  EXPECT_EQ(def, env(k10, Level::eightK, {P::pro_int, P::pro_fp}, {}));
  // The fallback has to pass its own verification, or operations without an environment could not
  // get a valid target.
  EXPECT_EQ(verifyError(def), "");
}

/// module { func.func @f { return } } with a nested module holding another
/// function, built without a target environment.
class TargetEnvLookupTest : public TargetEnvTest {
protected:
  // Builds the tree by moving one builder around and keeps the two return operations as starting
  // points for the search. The context and its dialects are ready by then, because the base class
  // is constructed first.
  TargetEnvLookupTest() : outer(ModuleOp::create(UnknownLoc::get(&ctx))), builder(&ctx) {
    Location u = builder.getUnknownLoc();
    builder.setInsertionPointToEnd(outer->getBody());
    auto outerFn = builder.create<func::FuncOp>(u, "outer_fn", builder.getFunctionType({}, {}));
    builder.setInsertionPointToEnd(outerFn.addEntryBlock());
    outerRet = builder.create<func::ReturnOp>(u);

    // Moves back to the outer module. Without this step the inner module would land inside
    // outer_fn, behind its return.
    builder.setInsertionPointToEnd(outer->getBody());
    inner = builder.create<ModuleOp>(u, std::optional<brenvo::StringRef>("inner"));
    builder.setInsertionPointToEnd(inner.getBody());
    auto innerFn = builder.create<func::FuncOp>(u, "inner_fn", builder.getFunctionType({}, {}));
    builder.setInsertionPointToEnd(innerFn.addEntryBlock());
    innerRet = builder.create<func::ReturnOp>(u);
  }

  // Owns the whole tree. The handles below point into it without owning anything, and the tree is
  // released before the context in the base class.
  OwningOpRef<ModuleOp> outer;
  OpBuilder builder;
  ModuleOp inner;
  Operation *outerRet = nullptr;
  Operation *innerRet = nullptr;
  // The two environments differ in version, level, profiles and extensions, so comparing a result
  // with either one shows which module it came from.
  TargetEnvAttr outerEnv = env(k11, Level::none, {P::pro_fp}, {E::shape});
  TargetEnvAttr innerEnv = env(k10, Level::eightK, {P::pro_int}, {E::int16});
};

// The search starts at the operation itself and goes outward over symbol tables until one holds a
// TargetEnvAttr under the expected name. The test changes the attributes step by step, so each
// block builds on the state left by the one before.
TEST_F(TargetEnvLookupTest, InnermostTableWithAnEnvironmentWins) {
  // A null operation is accepted and gives a null attribute.
  EXPECT_FALSE(lookupTargetEnv(nullptr));
  // No module has an environment yet. The plain lookup returns null here, while the variant with a
  // fallback returns the default.
  EXPECT_FALSE(lookupTargetEnv(innerRet));
  EXPECT_EQ(lookupTargetEnvOrDefault(innerRet), getDefaultTargetEnv(&ctx));

  outer->getOperation()->setAttr("tosa.target_env", outerEnv);
  EXPECT_EQ(lookupTargetEnv(innerRet), outerEnv);
  EXPECT_EQ(lookupTargetEnv(outerRet), outerEnv);
  // The inner module has no attribute of its own at this point, so the search goes on to its
  // parent. On the next line the outer module finds the attribute on itself.
  EXPECT_EQ(lookupTargetEnv(inner), outerEnv);
  EXPECT_EQ(lookupTargetEnv(outer.get()), outerEnv);

  // An attribute of another kind under the name is passed over.
  inner->setAttr("tosa.target_env", StringAttr::get(&ctx, "1.0"));
  // The string on the inner module neither ends the search nor counts as an environment, so the
  // outer one is still found.
  EXPECT_EQ(lookupTargetEnv(innerRet), outerEnv);
  EXPECT_EQ(lookupTargetEnvOrDefault(innerRet), outerEnv);

  // Replaces the string. From here the inner environment hides the outer one for the inner module
  // and its contents, while outerRet, which lies outside, still sees the outer one.
  inner->setAttr("tosa.target_env", innerEnv);
  EXPECT_EQ(lookupTargetEnv(innerRet), innerEnv);
  EXPECT_EQ(lookupTargetEnv(inner), innerEnv);
  EXPECT_EQ(lookupTargetEnv(outerRet), outerEnv);
  EXPECT_EQ(lookupTargetEnvOrDefault(innerRet), innerEnv);

  // Another name is not the environment.
  outer->getOperation()->removeAttr("tosa.target_env");
  // Both real entries have to be gone before the other name is tried; otherwise the search could
  // succeed through one of them.
  inner->removeAttr("tosa.target_env");
  inner->setAttr("tosa.target", innerEnv);
  EXPECT_FALSE(lookupTargetEnv(innerRet));
}

// The builder still stands where the fixture left it, in the block of inner_fn, so holder is
// created there. From deep the search therefore passes nested, holder, inner_fn and inner before
// it comes to outer.
TEST_F(TargetEnvLookupTest, SearchCrossesNonTableParents) {
  // A module inside a function body: going outward passes the function,
  // which is no symbol table, and reaches the outer module.
  auto holder = builder.create<func::FuncOp>(builder.getUnknownLoc(), "holder",
                                             builder.getFunctionType({}, {}));
  builder.setInsertionPointToEnd(holder.addEntryBlock());
  auto nested = builder.create<ModuleOp>(builder.getUnknownLoc());
  builder.setInsertionPointToEnd(nested.getBody());
  Operation *deep = builder.create<func::ReturnOp>(builder.getUnknownLoc());

  // None of the modules on the way out has an environment yet, so the result is null.
  EXPECT_FALSE(lookupTargetEnv(deep));
  outer->getOperation()->setAttr("tosa.target_env", outerEnv);
  EXPECT_EQ(lookupTargetEnv(deep), outerEnv);
  // Once the nearest module has its own environment, the search ends there and the outer one is no
  // longer seen.
  nested->setAttr("tosa.target_env", innerEnv);
  EXPECT_EQ(lookupTargetEnv(deep), innerEnv);
}

TEST_F(TargetEnvLookupTest, NoEnclosingSymbolTable) {
  // A detached operation has no symbol table around it.
  OpBuilder detached(&ctx);
  // This builder has no insertion point, so the function gets no parent and needs an owner of its
  // own to be released.
  OwningOpRef<func::FuncOp> fn(detached.create<func::FuncOp>(detached.getUnknownLoc(), "alone",
                                                             detached.getFunctionType({}, {})));
  // The attribute has the right name and kind, but it sits on a function. Only symbol tables are
  // consulted, so the lookup ignores it and the fallback returns the default.
  fn->getOperation()->setAttr("tosa.target_env", innerEnv);
  EXPECT_FALSE(lookupTargetEnv(fn->getOperation()));
  EXPECT_EQ(lookupTargetEnvOrDefault(fn->getOperation()), getDefaultTargetEnv(&ctx));
}

} // namespace
