/*
 * Turns an installation record into JSON text and back. The encoder lays the text out by hand,
 * while the decoder goes through a table of keys and members, so a field added to one must be
 * added to the other under the same key.
 */
#include "pack/install_record.h"

#include "util/text/json_reader.h"
#include "util/text/json_writer.h"

namespace halvik::pack {

namespace {

// The key is "id" although the member is bundle_identifier; these strings must match what
// encode_install_record writes.
Status read_value(json::Reader& reader, InstallRecord& record) {
    return json::read_record(reader, record, "an installation record",
                             json::field("id", &InstallRecord::bundle_identifier),
                             json::field("desktop_id", &InstallRecord::desktop_id),
                             json::field("name", &InstallRecord::name),
                             json::field("url", &InstallRecord::url),
                             json::field("package", &InstallRecord::package),
                             json::field("start_at_login", &InstallRecord::start_at_login),
                             json::field("files", &InstallRecord::files));
}

}  // namespace

std::string encode_install_record(const InstallRecord& record) {
    std::string text = "{\n";
    text += "    \"id\": " + json::quoted(record.bundle_identifier) + ",\n";
    text += "    \"desktop_id\": " + json::quoted(record.desktop_id) + ",\n";
    text += "    \"name\": " + json::quoted(record.name) + ",\n";
    text += "    \"url\": " + json::quoted(record.url) + ",\n";
    text += "    \"package\": " + json::quoted(record.package) + ",\n";
    // The std::string in front makes + join text; two character pointers cannot be added.
    text += std::string("    \"start_at_login\": ") + (record.start_at_login ? "true" : "false") +
            ",\n";
    text += "    \"files\": [";
    for (std::size_t i = 0; i < record.files.size(); ++i) {
        // The comma goes before each entry but the first, so none trails the last.
        text += (i == 0 ? "\n        " : ",\n        ") + json::quoted(record.files[i]);
    }
    // An empty list closes on its own line as [].
    text += record.files.empty() ? "]\n}\n" : "\n    ]\n}\n";
    return text;
}

Result<InstallRecord> decode_install_record(std::string_view text) {
    json::Reader reader(text);
    InstallRecord record;
    if (Status read = read_value(reader, record); !read) return fail(read.error());
    // The text is accepted only if finish succeeds too, after the record itself was read.
    if (Status end = reader.finish(); !end) return fail(end.error());
    return record;
}

}  // namespace halvik::pack
