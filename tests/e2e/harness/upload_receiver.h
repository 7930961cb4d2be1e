// A web server on 127.0.0.1 that takes file uploads: it keeps every part of the multipart forms
// POSTed to /upload, and answers with a short page, so a form can be submitted to it as to any
// web application.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace halvik::e2e {

struct UploadedPart {
    std::string field;     // the form field's name
    std::string filename;  // "" for a field that is not a file
    std::string content_type;
    std::string content;
};

class UploadReceiver {
  public:
    UploadReceiver();  // listens on an ephemeral port at once; throws when it cannot bind
    ~UploadReceiver();
    UploadReceiver(const UploadReceiver&) = delete;
    UploadReceiver& operator=(const UploadReceiver&) = delete;

    std::string url(std::string_view path) const;

    // The parts of the first upload, waiting up to `timeout` for one (empty when none came).
    std::vector<UploadedPart> wait_for_upload(std::chrono::milliseconds timeout) const;
    // How many uploads arrived.
    std::size_t uploads() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace halvik::e2e
