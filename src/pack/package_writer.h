// Writing a packed application into --out: everything is made in a hidden folder inside --out
// and renamed into place only once complete, so a failure at any step leaves --out as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "pack/icon_image.h"
#include "pack/pack_options.h"
#include "pack/packed_texts.h"
#include "util/files/packed_app.h"
#include "util/result.h"

namespace halvik::pack {

// A hidden working folder inside the output folder, removed with what is left in it.
class Staging {
  public:
    // Creates `out` when it is missing, and the working folder in it. Failure text says why
    // `out` cannot be written, naming it after `named` ("--out ").
    static Result<Staging> create(const std::filesystem::path& out,
                                  std::string_view named = "--out ");
    Staging(Staging&& other) noexcept;
    Staging& operator=(Staging&&) = delete;
    Staging(const Staging&) = delete;
    ~Staging();

    const std::filesystem::path& out() const { return out_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    Staging(std::filesystem::path out, std::filesystem::path path);
    std::filesystem::path out_;
    std::filesystem::path path_;
};

struct PackInput {
    PackOptions options;
    PackedNames names;
    PackedJson documents;
    IconSet icons;
    std::filesystem::path program;       // the Halvik executable to copy
    std::uint64_t program_size = 0;      // its bytes before any trailer it already carries
    std::filesystem::path fetch_module;  // the HTTP client the program opens at its first download
    std::string architecture;
    std::string depends;
};

struct PackOutput {
    std::filesystem::path folder;  // OUT/<package>: bin/, share/
    std::filesystem::path deb;     // OUT/<package>_<version>_<arch>.deb
};

Result<PackOutput> write_package(const PackInput& input, Staging& staging);

// The program and its HTTP client under `prefix`: bin/<package>, and lib/<package>/ where the
// program looks for its module. Folders readable by everyone.
Status write_program_tree(const PackInput& input, const std::filesystem::path& prefix);

// A new file at `path` (its folders made as needed) holding `bytes`.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes,
                      unsigned mode = 0644);

}  // namespace halvik::pack
