#include "app/config/get_data_dir.h"

#include <sys/stat.h>

#include <cerrno>

#include "util/fatal.h"
#include "util/files/user_dirs.h"

namespace halvik {

namespace {

// The XDG base-directory rules: a configuration directory that does not exist yet (a fresh
// account has no ~/.config) is created with mode 0700. Only that one level: a home directory
// that is missing is a broken account, not a fresh one, and is reported as such.
void make_config_dir(const std::string& config_dir) {
    if (mkdir(config_dir.c_str(), 0700) == 0 || errno == EEXIST) return;
    const int error = errno;
    fatal_errno("Can't create dir " + config_dir, error);
}

}  // namespace

std::string get_data_dir(ShellSettings settings) {
    const std::string product_name = std::move(settings.package.product_name);
    // The name becomes exactly one path component.
    if (product_name.empty() || product_name == "." || product_name == ".." ||
        product_name.find('/') != std::string::npos) {
        fatal("Failed to get data dirname",
              "product name \"" + product_name + "\" cannot name a directory");
    }
    const Result<std::string> config_dir = find_user_config_dir(process_getenv);
    if (!config_dir) fatal("Failed to get data dirname", config_dir.error());

    std::string path = join_path(*config_dir, product_name);
    // Whatever is there already (even a regular file) is left alone.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) return path;
    make_config_dir(*config_dir);
    if (mkdir(path.c_str(), 0777) != 0) {
        const int error = errno;
        fatal_errno("Can't create dir " + path, error);
    }
    return path;
}

}  // namespace halvik
