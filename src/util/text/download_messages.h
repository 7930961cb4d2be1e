// The notices a download shows in the page, in English or Chinese by LANG.
#pragma once

#include <string>

#include "util/files/user_dirs.h"

namespace halvik {

enum DownloadMessage : int {
    kDownloadStarted = 0,
    kDownloadSucceeded = 1,
    kDownloadFailed = 2,
};

// Message 0 (start), 1 (saved) or 2 (failed). LANG is read at every call: Chinese when it is
// set, valid UTF-8, at least two bytes long and starts with lower-case "zh"; English otherwise.
// No caller passes any other index; one that did gets an empty text rather than a made-up
// notice or a crash inside a download's worker.
std::string get_download_message(int index);
std::string get_download_message(int index, const GetEnv& getenv);

}  // namespace halvik
