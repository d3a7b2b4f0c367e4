#pragma once
// How _run_async binds an operation, its positional values and the optional progress callback.

#include "app/window/cloud_worker.h"

#include <any>
#include <functional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vev::async_detail {

template <typename Fn, typename... Args>
struct OperationTraits {
    static constexpr bool with_progress = std::is_invocable_v<Fn&, Args&&..., const ProgressCallback&>;
    static constexpr bool without_progress = std::is_invocable_v<Fn&, Args&&...>;
    static_assert(with_progress || without_progress, "_run_async: the operation cannot take these arguments");

    // A reference result is copied: the value outlives the worker.
    using result = std::decay_t<typename std::conditional_t<without_progress, std::invoke_result<Fn&, Args&&...>,
                                                            std::invoke_result<Fn&, Args&&..., const ProgressCallback&>>::type>;
};

template <typename R, typename Call>
std::any result_of(Call&& call)
{
    if constexpr (std::is_void_v<R>) {
        call();
        return std::any{};
    } else {
        return std::any(call());
    }
}

// Runs on the worker thread, once. An operation that does not take progress_cb when it is offered, or
// needs it when it is not, fails on its call and takes the failure path.
template <typename T, typename Fn, typename Tuple>
std::any invoke_operation(Fn& fn, Tuple&& bound, const ProgressCallback* progress_cb)
{
    using R = typename T::result;
    if (progress_cb) {
        if constexpr (T::with_progress) {
            return result_of<R>([&] {
                return std::apply(
                    [&](auto&&... a) { return std::invoke(fn, std::forward<decltype(a)>(a)..., *progress_cb); },
                    std::forward<Tuple>(bound));
            });
        } else {
            throw std::invalid_argument("işlem progress_cb parametresini almıyor");
        }
    } else {
        if constexpr (T::without_progress) {
            return result_of<R>([&] { return std::apply(fn, std::forward<Tuple>(bound)); });
        } else {
            throw std::invalid_argument("işlem progress_cb parametresi olmadan çağrıldı");
        }
    }
}

}  // namespace vev::async_detail
