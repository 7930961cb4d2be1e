// The language of the texts the application itself shows (notices, its own pages): Chinese or
// English, by LANG.
#pragma once

#include "util/files/user_dirs.h"

namespace halvik {

// Chinese when LANG is set, valid UTF-8, at least two bytes long and starts with lower-case
// "zh"; English otherwise. LANG is read at every call.
bool wants_chinese(const GetEnv& getenv);

}  // namespace halvik
