// Built only into the fetch module; see http_fetch_module.h.
#include <type_traits>

#include "app/invoke/http_fetch_module.h"

extern "C" __attribute__((visibility("default"))) void halvik_fetch_to_sink(
    const std::string& url, halvik::FetchSink& sink, const halvik::RequestHeadersFor& headers_for,
    halvik::Status& outcome) {
    outcome = halvik::fetch_to_sink(url, sink, headers_for);
}

// The program calls through the pointer it looked up: the type must stay the one it expects.
static_assert(std::is_same_v<decltype(&halvik_fetch_to_sink), halvik::FetchModuleEntry>);
