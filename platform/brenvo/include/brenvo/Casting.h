#ifndef BRENVO_CASTING_H
#define BRENVO_CASTING_H

#include <cassert>
#include <type_traits>

namespace brenvo {

namespace castdetail {
template <typename From, typename To>
using CopyConst = std::conditional_t<std::is_const_v<From>, const To, To>;
} // namespace castdetail

/// How to test and perform a cast from `From` to `To`; specialise it for types whose
/// casts are not the default ones.
///
/// Defaults: from a pointer `F*` to a class derived from (or a base of) F, the result is a
/// `To*`; from a pointer to anything else (an operation handle over `Operation*`, say) and
/// from a value handle, the result is `To(x)`. Upcasts always succeed; other casts ask
/// `To::classof(x)`.
template <typename To, typename From, typename Enable = void>
struct CastInfo {
  using CastResultType = To;
  /// True when `x` is a `To`.
  static bool isPossible(const From &x) {
    if constexpr (std::is_base_of_v<To, From>)
      return true;
    else
      return To::classof(x);
  }
  /// The cast itself; `x` must be a `To`.
  static To doCast(const From &x) { return To(x); }
  /// The result of a failed dyn_cast: a null handle.
  static To castFailed() { return To(); }
};

/// Casts of pointers: within a class hierarchy they stay pointers; otherwise they make handles.
template <typename To, typename F>
struct CastInfo<To, F *, void> {
  using Bare = std::remove_cv_t<F>;
  static constexpr bool kHierarchy = std::is_base_of_v<Bare, To> || std::is_base_of_v<To, Bare>;
  using CastResultType = std::conditional_t<kHierarchy, castdetail::CopyConst<F, To> *, To>;

  /// True when `x` is a `To`.
  static bool isPossible(F *x) {
    if constexpr (std::is_base_of_v<To, Bare>)
      return true;
    else
      return To::classof(x);
  }
  /// The cast itself; `x` must be a `To`.
  static CastResultType doCast(F *x) {
    if constexpr (kHierarchy)
      return static_cast<CastResultType>(x);
    else
      return To(x);
  }
  /// The result of a failed dyn_cast: null.
  static CastResultType castFailed() { return CastResultType(); }
};

namespace castdetail {
template <typename To, typename From>
using Info = CastInfo<To, std::remove_cv_t<From>>;

template <typename From>
bool isPresent(const From &x) {
  if constexpr (std::is_pointer_v<From>)
    return x != nullptr;
  else if constexpr (requires { static_cast<bool>(x); })
    return static_cast<bool>(x);
  else
    return true;
}
} // namespace castdetail

/// True when `x` is any of the `To` types; `x` must not be null.
template <typename... To, typename From>
[[nodiscard]] inline bool isa(const From &x) {
  static_assert(sizeof...(To) > 0, "isa needs a type to test");
  assert(castdetail::isPresent(x) && "isa<> on a null value");
  return (castdetail::Info<To, From>::isPossible(x) || ...);
}

/// True when `x` is present and is any of the `To` types.
template <typename... To, typename From>
[[nodiscard]] inline bool isa_and_nonnull(const From &x) {
  return castdetail::isPresent(x) && isa<To...>(x);
}
/// The same as isa_and_nonnull.
template <typename... To, typename From>
[[nodiscard]] inline bool isa_and_present(const From &x) {
  return isa_and_nonnull<To...>(x);
}

/// Casts `x`, which must be a `To`.
template <typename To, typename From>
[[nodiscard]] inline auto cast(const From &x) {
  using I = castdetail::Info<To, From>;
  assert(castdetail::isPresent(x) && "cast<> on a null value");
  assert(I::isPossible(x) && "cast<> to an incompatible type");
  return I::doCast(x);
}

/// Casts `x` when it is a `To`, else yields null; `x` must not be null.
template <typename To, typename From>
[[nodiscard]] inline auto dyn_cast(const From &x) {
  using I = castdetail::Info<To, From>;
  assert(castdetail::isPresent(x) && "dyn_cast<> on a null value");
  return I::isPossible(x) ? I::doCast(x) : I::castFailed();
}

/// Like cast, but a null `x` yields null.
template <typename To, typename From>
[[nodiscard]] inline auto cast_or_null(const From &x) {
  using I = castdetail::Info<To, From>;
  if (!castdetail::isPresent(x))
    return I::castFailed();
  assert(I::isPossible(x) && "cast_or_null<> to an incompatible type");
  return I::doCast(x);
}
/// The same as cast_or_null.
template <typename To, typename From>
[[nodiscard]] inline auto cast_if_present(const From &x) {
  return cast_or_null<To>(x);
}

/// Like dyn_cast, but a null `x` yields null.
template <typename To, typename From>
[[nodiscard]] inline auto dyn_cast_or_null(const From &x) {
  using I = castdetail::Info<To, From>;
  if (!castdetail::isPresent(x))
    return I::castFailed();
  return I::isPossible(x) ? I::doCast(x) : I::castFailed();
}
/// The same as dyn_cast_or_null.
template <typename To, typename From>
[[nodiscard]] inline auto dyn_cast_if_present(const From &x) {
  return dyn_cast_or_null<To>(x);
}

} // namespace brenvo

#endif // BRENVO_CASTING_H
