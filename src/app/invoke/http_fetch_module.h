// The one entry point of the fetch module (libhalvik-fetch.so): fetch_to_sink of http_fetch.h,
// behind a C name the program looks up when it opens the module at its first download.
#pragma once

#include <string>

#include "app/invoke/http_fetch.h"

namespace halvik {

inline constexpr const char* kFetchModuleEntry = "halvik_fetch_to_sink";
using FetchModuleEntry = void (*)(const std::string& url, FetchSink& sink,
                                  const RequestHeadersFor& headers_for, Status& outcome);

}  // namespace halvik
