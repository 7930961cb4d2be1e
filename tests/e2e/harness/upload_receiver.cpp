/*
 * Runs an httplib server on a thread of its own and stores the form parts of each POST to /upload.
 * The handler appends to `uploads` under the mutex and then wakes waiting tests, which read the
 * list under the same mutex. The handler holds a plain pointer to State, so the destructor stops
 * the server before State is freed.
 */
#include "harness/upload_receiver.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "harness/documents.h"
#include "harness/http_listener.h"

namespace halvik::e2e {

struct UploadReceiver::State {
    httplib::Server server;
    int port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::vector<UploadedPart>> uploads;
};

UploadReceiver::UploadReceiver() : state_(std::make_unique<State>()) {
    State* state = state_.get();
    // Lets a script on a page from another origin read the answer.
    state->server.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    state->server.Post(
        "/upload", [state](const httplib::Request& request, httplib::Response& response) {
            std::vector<UploadedPart> parts;
            for (const auto& [field, part] : request.files)
                parts.push_back({field, part.filename, part.content_type, part.content});
            {
                // The inner block releases the lock before notify_all, so a woken waiter need not
                // block on it again.
                std::lock_guard lock(state->mutex);
                state->uploads.push_back(std::move(parts));
            }
            state->changed.notify_all();
            response.set_content("<!DOCTYPE html><title>Uploaded</title><p>Uploaded.</p>",
                                 "text/html; charset=utf-8");
        });
    // Binding before the thread starts fixes the port, so url() is right once the constructor
    // returns.
    state->port = state->server.bind_to_any_port(std::string(kLoopbackHost));
    if (state->port <= 0) throw std::runtime_error("upload receiver cannot bind to 127.0.0.1");
    state->thread = start_listening(state->server);
}

UploadReceiver::~UploadReceiver() {
    stop_listening(state_->server, state_->thread);
}

std::string UploadReceiver::url(std::string_view path) const {
    return "http://" + std::string(kLoopbackHost) + ":" + std::to_string(state_->port) +
           std::string(path);
}

std::vector<UploadedPart> UploadReceiver::wait_for_upload(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, timeout, [&] { return !state_->uploads.empty(); });
    // The first upload is copied, not removed, so later calls return it again. An upload without
    // parts looks like a timeout here; uploads() tells them apart.
    return state_->uploads.empty() ? std::vector<UploadedPart>{} : state_->uploads.front();
}

std::size_t UploadReceiver::uploads() const {
    std::lock_guard lock(state_->mutex);
    return state_->uploads.size();
}

}  // namespace halvik::e2e
