// The record an installation for one user keeps beside the program: what the application is and
// every file it placed outside its own folder, so an uninstall removes exactly those, and a list
// of installed applications needs nothing else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace halvik::pack {

struct InstallRecord {
    std::string bundle_identifier;
    std::string desktop_id;
    std::string name;
    std::string url;
    std::string package;
    bool start_at_login = false;
    std::vector<std::string> files;  // absolute paths

    bool operator==(const InstallRecord&) const = default;
};

std::string encode_install_record(const InstallRecord& record);
// Failure text: what is wrong with the text.
Result<InstallRecord> decode_install_record(std::string_view text);

}  // namespace halvik::pack
