// C callbacks that own their C++ closures: signal handlers, idle work, async completions and
// data attached to objects. Each closure is freed exactly when GLib lets go of it, and no
// exception ever unwinds into C: one that escapes is logged and the callback answers a default.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace halvik::shell {

namespace callback_detail {

inline void report(const char* where) noexcept {
    try {
        throw;
    } catch (const std::exception& error) {
        g_warning("%s: uncaught exception: %s", where, error.what());
    } catch (...) {
        g_warning("%s: uncaught exception", where);
    }
}

// Calls `function`; an exception is reported and a value-initialised result returned instead.
template <class Function, class... Args>
auto guarded(const char* where, Function& function, Args&&... args) noexcept
    -> std::invoke_result_t<Function&, Args...> {
    using Returned = std::invoke_result_t<Function&, Args...>;
    try {
        return function(std::forward<Args>(args)...);
    } catch (...) {
        report(where);
        if constexpr (!std::is_void_v<Returned>) return Returned{};
    }
}

template <class Closure>
void destroy(gpointer data) {
    std::unique_ptr<Closure> owned(static_cast<Closure*>(data));
}

template <class Signature, class Closure>
struct SignalTrampoline;
template <class Return, class... Args, class Closure>
struct SignalTrampoline<Return(Args...), Closure> {
    static Return call(Args... args, gpointer data) {
        return guarded("signal handler", *static_cast<Closure*>(data), args...);
    }
    static void destroy(gpointer data, GClosure*) { callback_detail::destroy<Closure>(data); }
};

}  // namespace callback_detail

// Connects `handler` to `signal` of `instance`. `Signature` is the handler's C signature without
// the trailing user-data pointer: the instance first, then the signal's arguments.
template <class Signature, class Handler>
gulong connect_signal(gpointer instance, const char* signal, Handler handler,
                      GConnectFlags flags = static_cast<GConnectFlags>(0)) {
    using Closure = std::decay_t<Handler>;
    using Trampoline = callback_detail::SignalTrampoline<Signature, Closure>;
    auto owned = std::make_unique<Closure>(std::move(handler));
    return g_signal_connect_data(instance, signal, G_CALLBACK(&Trampoline::call), owned.release(),
                                 &Trampoline::destroy, flags);
}

// The signal handlers of one owner, on instances that may outlive it: each is disconnected by
// disconnect_all, which the owner calls before it goes or once the instances go, whichever is
// first (a handler of a gone instance cannot be disconnected).
class SignalConnections {
  public:
    template <class Signature, class Handler>
    void connect(gpointer instance, const char* signal, Handler handler) {
        add(instance, connect_signal<Signature>(instance, signal, std::move(handler)));
    }
    // A handler connected another way.
    void add(gpointer instance, gulong handler_id) { handlers_.emplace_back(instance, handler_id); }
    void disconnect_all() {
        for (const auto& [instance, id] : handlers_) g_signal_handler_disconnect(instance, id);
        handlers_.clear();
    }

  private:
    std::vector<std::pair<gpointer, gulong>> handlers_;
};

// Queues `work` to the default main context; safe from any thread. Unlike
// g_main_context_invoke it always queues, so work never overtakes work queued before it.
inline void post_to_loop(std::function<void()> work) {
    using Closure = std::function<void()>;
    auto owned = std::make_unique<Closure>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            callback_detail::guarded("posted work", *static_cast<Closure*>(data));
            return G_SOURCE_REMOVE;
        },
        owned.release(), &callback_detail::destroy<Closure>);
}

// A GAsyncReadyCallback and its user data that run `done(source, result)` once, then free it.
// Hand both to the *_async call: `call_async(..., ready.function, ready.release())`.
template <class Done>
class AsyncReady {
  public:
    explicit AsyncReady(Done done) : done_(std::make_unique<Done>(std::move(done))) {}
    static void function(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        callback_detail::guarded("async completion", *done, source, result);
    }
    gpointer release() { return done_.release(); }

  private:
    std::unique_ptr<Done> done_;
};

// Keeps `value` with `object` under `key` until the object goes (or the key is set again).
template <class T>
T& attach_data(gpointer object, const char* key, std::unique_ptr<T> value) {
    T& attached = *value;
    g_object_set_data_full(G_OBJECT(object), key, value.release(), &callback_detail::destroy<T>);
    return attached;
}
template <class T>
T* attached_data(gpointer object, const char* key) {
    return static_cast<T*>(g_object_get_data(G_OBJECT(object), key));
}

}  // namespace halvik::shell
