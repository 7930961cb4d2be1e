// Owning handles for GLib values, so no GTK or WebKit object is released by hand.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace halvik::shell {

// How a reference-counted type is referenced and released. GObjects share one way; each boxed
// type (GVariant, GMainLoop, WebKit's boxed types…) names its own by specialising RefTraits.
template <class T>
struct GObjectRefTraits {
    static void ref(T* object) { g_object_ref(object); }
    static void unref(T* object) { g_object_unref(object); }
};
template <class T>
struct RefTraits;  // boxed types: no default, so a missing specialisation does not compile
// A boxed type's traits from its pair of functions.
template <class T, auto ref_function, auto unref_function>
struct FunctionRefTraits {
    static void ref(T* value) { ref_function(value); }
    static void unref(T* value) { unref_function(value); }
};

// Holds one reference. `adopt` takes a reference the caller already owns (from a *_new or
// *_ref function); `retain` adds one. Copies add a reference, moves hand it on.
template <class T, class Traits>
class RefPtr {
  public:
    RefPtr() = default;
    static RefPtr adopt(T* object) { return RefPtr(object); }
    static RefPtr retain(T* object) {
        if (object != nullptr) Traits::ref(object);
        return RefPtr(object);
    }
    RefPtr(const RefPtr& other) : object_(other.object_) {
        if (object_ != nullptr) Traits::ref(object_);
    }
    RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    RefPtr& operator=(RefPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~RefPtr() { reset(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (object_ != nullptr) Traits::unref(std::exchange(object_, nullptr));
    }

  private:
    explicit RefPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

template <class T>
using GObjectPtr = RefPtr<T, GObjectRefTraits<T>>;
template <class T>
using BoxedPtr = RefPtr<T, RefTraits<T>>;

template <>
struct RefTraits<GVariant> : FunctionRefTraits<GVariant, g_variant_ref, g_variant_unref> {};
template <>
struct RefTraits<GMainLoop> : FunctionRefTraits<GMainLoop, g_main_loop_ref, g_main_loop_unref> {};
template <>
struct RefTraits<GBytes> : FunctionRefTraits<GBytes, g_bytes_ref, g_bytes_unref> {};

struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GBytesPtr = BoxedPtr<GBytes>;

// Collects a GError out-parameter and releases it.
class ErrorSlot {
  public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() {
        if (raw_ != nullptr) g_error_free(raw_);
    }
    GError** out() { return &raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    std::string message() const { return raw_ != nullptr ? raw_->message : std::string(); }

  private:
    GError* raw_ = nullptr;
};

inline std::string take_string(gchar* text) {
    GCharPtr owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

}  // namespace halvik::shell
