#ifndef BRENVO_STLFUNCTIONALEXTRAS_H
#define BRENVO_STLFUNCTIONALEXTRAS_H

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace brenvo {

template <typename Fn>
class function_ref;

/// A borrowed reference to a callable: two words, no allocation. The callable must
/// outlive the reference, so take it as a parameter, never store it.
template <typename Ret, typename... Params>
class function_ref<Ret(Params...)> {
public:
  /// A null reference; calling it is an error.
  function_ref() = default;
  /// A null reference; calling it is an error.
  function_ref(std::nullptr_t) {}
  /// Refers to `callable`, which must outlive this reference.
  template <typename Callable>
  requires(!std::is_same_v<std::remove_cvref_t<Callable>, function_ref> &&
           (std::is_void_v<Ret> ||
            std::is_convertible_v<std::invoke_result_t<Callable &, Params...>,
                                  Ret>)&&std::is_invocable_v<Callable &, Params...>)
      function_ref(Callable &&callable)
      : callback_(&invoke<std::remove_reference_t<Callable>>),
        callable_(reinterpret_cast<intptr_t>(std::addressof(callable))) {}

  /// Calls the referenced callable.
  Ret operator()(Params... params) const {
    return callback_(callable_, std::forward<Params>(params)...);
  }

  /// True when it refers to something.
  explicit operator bool() const { return callback_ != nullptr; }

private:
  template <typename Callable>
  static Ret invoke(intptr_t callable, Params... params) {
    return (*reinterpret_cast<Callable *>(callable))(std::forward<Params>(params)...);
  }

  Ret (*callback_)(intptr_t, Params...) = nullptr;
  // An integer so that function pointers and object pointers fit alike.
  intptr_t callable_ = 0;
};

} // namespace brenvo

#endif // BRENVO_STLFUNCTIONALEXTRAS_H
