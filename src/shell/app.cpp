/*
 * Carries out the application's requests through AppCore and its backend, and settles which thread
 * each may run on. Posting, emitting and exiting bring work from other threads to the loop, while
 * the cookie query makes a worker wait for the loop's answer. Building a window and exiting walk
 * the services in their stored order.
 */
#include "shell/app.h"

#include <future>
#include <memory>
#include <utility>

#include "shell/app_core.h"
#include "shell/bridge.h"
#include "shell/service.h"
#include "util/desktop/accelerator.h"

namespace halvik::shell {

App::App(std::unique_ptr<AppCore> core) : core_(std::move(core)) {
    core_->app = this;
}

App::~App() = default;

const ShellContext& App::context() const {
    return core_->context;
}

Result<Window> App::build_window(WindowSpec window_spec) {
    if (!on_loop_thread()) return fail("windows are built on the event-loop thread");
    // Checked before the backend creates anything: emplace would keep the entry already under this
    // label and discard the new native window.
    if (core_->find_window(window_spec.label) != nullptr)
        return fail("a window labelled \"" + window_spec.label + "\" already exists");
    core_->host->window_opens(window_spec);
    auto native = core_->backend->create_window(window_spec);
    if (!native) return fail(native.error());
    core_->windows.emplace(window_spec.label, std::move(native.value()));
    Window window(*this, window_spec.label);
    for (const auto& service : core_->services) service->window_ready(window);
    return window;
}

std::optional<Window> App::get_window(std::string_view label) {
    // The map is consulted on the loop thread only. Elsewhere a handle comes back for any label,
    // so it is no proof that the window exists.
    if (on_loop_thread() && core_->find_window(label) == nullptr) return std::nullopt;
    return Window(*this, std::string(label));
}

Service* App::service(std::string_view name) {
    for (const auto& service : core_->services)
        if (service->name() == name) return service.get();
    return nullptr;
}

void App::post(std::function<void()> work) {
    core_->backend->post(std::move(work));
}

bool App::on_loop_thread() const {
    return std::this_thread::get_id() == core_->loop_thread;
}

WorkerPool& App::workers() {
    // Only the loop thread dispatches page calls, so creating the pool here needs no lock.
    if (!core_->workers) core_->workers = std::make_unique<WorkerPool>();
    return *core_->workers;
}

Status App::register_global_shortcut(std::string_view accelerator_text,
                                     std::function<void()> handler) {
    auto accelerator = parse_accelerator(accelerator_text);
    if (!accelerator) return fail(accelerator.error());
    return core_->backend->register_global_shortcut(*accelerator, accelerator_text,
                                                    std::move(handler));
}

void App::emit(std::string_view window_label, std::string_view event, std::string payload_json,
               std::string also_to_origin) {
    // Owns copies of its text, as the caller's views may be gone when a queued delivery runs. The
    // window is looked up then, so one closed meanwhile gets nothing.
    auto deliver = [this, label = std::string(window_label), event = std::string(event),
                    payload = std::move(payload_json), also = std::move(also_to_origin)] {
        if (NativeWindow* native = core_->find_window(label))
            emit_event(*core_, label, *native, event, payload, also);
    };
    if (on_loop_thread())
        deliver();
    else
        post(std::move(deliver));
}

Result<std::string> App::navigation_cookie_header(const std::string& url, const std::string& page) {
    if (on_loop_thread()) return fail("the web view's cookies are read from worker threads");
    // Shared, so the answer outlives the waiting worker's wake-up.
    auto answer = std::make_shared<std::promise<Result<std::string>>>();
    auto header = answer->get_future();
    post([this, answer, url, page] {
        core_->backend->navigation_cookie_header(url, page, [answer](Result<std::string> found) {
            answer->set_value(std::move(found));
        });
    });
    // The backend's callback must run exactly once: this wait has no time limit, and a second
    // set_value would throw.
    return header.get();
}

bool App::has_way_back() const {
    return core_->backend && core_->backend->has_way_back();
}

WaysBack App::ways_back() const {
    return core_->backend ? core_->backend->ways_back() : WaysBack{};
}

void App::post_after(std::chrono::milliseconds delay, std::function<void()> work) {
    if (!core_->backend) return;
    auto& delayed = core_->delayed_work;
    // The empty slot comes first so the closure can know its own place. List iterators survive
    // other insertions and erasures: with delays of 50 ms and then 10 ms, the second erases its
    // own entry and the first's slot stays valid.
    const auto slot = delayed.insert(delayed.end(), nullptr);
    *slot = core_->backend->run_at(std::chrono::steady_clock::now() + delay,
                                   [&delayed, slot, work = std::move(work)]() mutable {
                                       // The handle owns this closure: keep the work alive.
                                       auto run = std::move(work);
                                       // Destroys the closure's captures along with the handle, so
                                       // only the local `run` may be used afterwards.
                                       delayed.erase(slot);
                                       run();
                                   });
}

void App::exit(int code) {
    if (!on_loop_thread()) {
        post([this, code] { exit(code); });
        return;
    }
    if (core_->exiting) return;
    // Set before the hooks run, so an exit called from one returns at once and the first code
    // stands: exit(0) followed by exit(3) ends with 0.
    core_->exiting = true;
    core_->exit_code = code;
    for (const auto& service : core_->services) service->exit(*this);
    if (core_->backend) core_->backend->quit();
}

}  // namespace halvik::shell
