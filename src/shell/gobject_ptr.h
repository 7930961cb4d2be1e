// Owning handles for GLib/GObject values, so no GTK or WebKit object is released by hand.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace halvik::shell {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GBytesDeleter {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// Holds one reference of a GObject. `adopt` takes a reference the caller already owns
// (e.g. from a *_new function); `retain` adds one.
template <class T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    static GObjectPtr retain(T* object) {
        if (object != nullptr) g_object_ref(object);
        return GObjectPtr(object);
    }

    T* get() const { return object_.get(); }
    T* operator->() const { return object_.get(); }
    explicit operator bool() const { return static_cast<bool>(object_); }
    void reset() { object_.reset(); }

  private:
    explicit GObjectPtr(T* object) : object_(object) {}
    std::unique_ptr<T, GObjectUnref> object_;
};

using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

// Collects a GError out-parameter and releases it.
class ErrorSlot {
  public:
    GError** out() { return &raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    std::string message() const { return raw_ != nullptr ? raw_->message : std::string(); }
    ~ErrorSlot() {
        if (raw_ != nullptr) g_error_free(raw_);
    }

  private:
    GError* raw_ = nullptr;
};

inline std::string take_string(gchar* text) {
    GCharPtr owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

}  // namespace halvik::shell
