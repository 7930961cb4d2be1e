#include "util/get_data_dir.h"

#include <sys/stat.h>

#include "util/fatal.h"
#include "util/user_dirs.h"

namespace halvik {

std::string get_data_dir(ShellSettings settings) {
    const std::string product_name = std::move(settings.package.product_name);
    // The name becomes exactly one path component.
    if (product_name.empty() || product_name == "." || product_name == ".." ||
        product_name.find('/') != std::string::npos) {
        fatal("Failed to get data dirname",
              "product name \"" + product_name + "\" cannot name a directory");
    }
    const std::optional<std::string> config_dir = user_config_dir();
    if (!config_dir) fatal("Failed to get data dirname");

    std::string path = join_path(*config_dir, product_name);
    // Whatever is there already (even a regular file) is left alone; parents are not created.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 && mkdir(path.c_str(), 0777) != 0) {
        fatal("Can't create dir " + path);
    }
    return path;
}

}  // namespace halvik
