/*
 * Loads the packaged JSON documents from the source tree, adapts them for a test and writes text
 * files. Each call to packaged_documents reads the files again, so a test may change its copy
 * without affecting another. Unreadable files and malformed JSON throw.
 */
#include "harness/documents.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace halvik::e2e {
namespace fs = std::filesystem;

namespace {

Json read_json(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
}

}  // namespace

Json& Documents::window() {
    // at() throws when "windows" is missing or empty, where operator[] on a mutable document would
    // add a null entry.
    return app.at("windows").at(0);
}
const Json& Documents::window() const {
    return app.at("windows").at(0);
}

Documents packaged_documents() {
    const fs::path app_dir = fs::path(HALVIK_SOURCE_DIR) / "app";
    return {read_json(app_dir / "app.json"), read_json(app_dir / "shell.json")};
}

Documents documents_for(std::string_view url) {
    Documents documents = packaged_documents();
    documents.window()["url"] = std::string(url);
    // Every grant gets the loopback host; its other members stay as packaged.
    for (auto& grant : documents.shell.at("shell").at("security").at("remote_bridge_grants")) {
        grant["domain"] = std::string(kLoopbackHost);
    }
    return documents;
}

fs::path write_text(const fs::path& dir, std::string_view name, std::string_view text) {
    const fs::path path = dir / fs::path(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

}  // namespace halvik::e2e
