#include "shell/app.h"

#include <utility>

#include "shell/app_state.h"
#include "shell/bridge.h"
#include "shell/native_window.h"
#include "shell/service.h"

namespace halvik::shell {

namespace {

gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void post_to_loop(std::function<void()> work) {
    // g_idle_add_full is safe from any thread and always queues (unlike g_main_context_invoke,
    // which runs at once on the owning thread and so would overtake work queued earlier).
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)),
                    delete_posted);
}

App::App(std::unique_ptr<AppState> state) : state_(std::move(state)) {
    state_->app = this;
}

App::~App() = default;

const ShellContext& App::context() const {
    return state_->context;
}

Result<Window> App::build_window(WindowSpec window_spec) {
    if (!on_loop_thread()) return fail("windows are built on the event-loop thread");
    if (state_->find_window(window_spec.label) != nullptr)
        return fail("a window labelled \"" + window_spec.label + "\" already exists");
    auto native = NativeWindow::create(*state_, window_spec);
    if (!native) return fail(native.error());
    state_->windows.emplace(window_spec.label, std::move(native.value()));
    Window window(*this, window_spec.label);
    for (const auto& service : state_->services) service->window_ready(window);
    return window;
}

std::optional<Window> App::get_window(std::string_view label) {
    if (on_loop_thread() && state_->find_window(label) == nullptr) return std::nullopt;
    return Window(*this, std::string(label));
}

Service* App::service(std::string_view name) {
    for (const auto& service : state_->services)
        if (service->name() == name) return service.get();
    return nullptr;
}

void App::post(std::function<void()> work) {
    post_to_loop(std::move(work));
}

bool App::on_loop_thread() const {
    return std::this_thread::get_id() == state_->loop_thread;
}

WorkerPool& App::workers() {
    // Only the loop thread dispatches page calls, so creating the pool here needs no lock.
    if (!state_->workers) state_->workers = std::make_unique<WorkerPool>();
    return *state_->workers;
}

void App::emit(std::string_view window_label, std::string_view event, std::string payload_json,
               std::string also_to_origin) {
    auto deliver = [this, label = std::string(window_label), event = std::string(event),
                    payload = std::move(payload_json), also = std::move(also_to_origin)] {
        if (NativeWindow* native = state_->find_window(label))
            emit_event(*state_, *native, event, payload, also);
    };
    if (on_loop_thread())
        deliver();
    else
        post(std::move(deliver));
}

void App::exit(int code) {
    if (!on_loop_thread()) {
        post([this, code] { exit(code); });
        return;
    }
    if (state_->exiting) return;
    state_->exiting = true;
    state_->exit_code = code;
    for (const auto& service : state_->services) service->exit(*this);
    if (state_->portal_shortcuts) state_->portal_shortcuts->close();
    if (state_->loop) g_main_loop_quit(state_->loop.get());
}

}  // namespace halvik::shell
