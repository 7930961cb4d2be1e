// Picking a download's file name so that nothing already on disk is overwritten.
#pragma once

#include <string>
#include <string_view>

namespace halvik {

// Returns `path` unchanged when nothing is there (a failed status query, dangling links
// included, counts as free), else the first free sibling found by numbering the name behind a
// hyphen: report.pdf -> report-1.pdf, invoice-2023.pdf -> invoice-2024.pdf. Only looks; it
// reserves nothing, so callers that create the file must still create it exclusively.
//
// Names without an extension are numbered at the end (README -> README-1, .profile ->
// .profile-1). A path without a file name (empty, ending in '/', or a last component of "." or
// "..") gets a numbered entry of its own: "dir/" -> "dir/-1", "dir/.." -> "dir/..-1". It never
// returns a path at which it saw something.
std::string check_file_or_append(std::string path);

// The candidate check_file_or_append moves on to when `path` is taken, without looking at the
// disk: the name's trailing number raised by one (wrapping from 4294967295 to 0), or "-1"
// appended to its stem when it has none.
std::string next_numbered_path(std::string_view path);

}  // namespace halvik
