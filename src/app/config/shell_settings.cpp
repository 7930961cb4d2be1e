/*
 * Turns the shell settings JSON into a ShellSettings tree. read_shell_settings starts the generic
 * decoder at the outermost type; each read_value overload then binds a record's JSON member names
 * to struct members, and fields that are records themselves lead to the overload for their type.
 * The overloads share nothing but the reader they are passed, and write into the record they are
 * given.
 */
#include "app/config/shell_settings.h"

#include "util/text/json_reader.h"

namespace halvik {

// Found by argument-dependent lookup from the generic decoders of util/text/json_reader.h. The
// nested records are read before the records that hold them.

static Status read_value(json::Reader& reader, RemoteBridgeGrant& grant) {
    using json::field;
    return json::read_record(reader, grant, "struct RemoteBridgeGrant",
                             field("domain", &RemoteBridgeGrant::domain),
                             field("windows", &RemoteBridgeGrant::windows),
                             field("page_api", &RemoteBridgeGrant::page_api),
                             field("services", &RemoteBridgeGrant::services));
}

// Being nested in ShellSettings does not hide this type from argument-dependent lookup: the
// associated namespace of a nested class is the one around its outer class, here halvik.
static Status read_value(json::Reader& reader, ShellSettings::Security& security) {
    using json::field;
    using Security = ShellSettings::Security;
    return json::read_record(reader, security, "struct Security", field("csp", &Security::csp),
                             field("remote_bridge_grants", &Security::remote_bridge_grants));
}

static Status read_value(json::Reader& reader, ShellSettings::Updater& updater) {
    return json::read_record(reader, updater, "struct Updater",
                             json::field("active", &ShellSettings::Updater::active));
}

static Status read_value(json::Reader& reader, ShellSettings::SystemTray& tray) {
    using json::field;
    using SystemTray = ShellSettings::SystemTray;
    return json::read_record(reader, tray, "struct SystemTray",
                             field("icon_path", &SystemTray::icon_path),
                             field("icon_as_template", &SystemTray::icon_as_template));
}

static Status read_value(json::Reader& reader, ShellSettings::FileSystemApi& fs) {
    using json::field;
    using FileSystemApi = ShellSettings::FileSystemApi;
    return json::read_record(reader, fs, "struct FileSystemApi", field("all", &FileSystemApi::all),
                             field("scope", &FileSystemApi::scope));
}

// Two separate flags are called "all": {"all": false, "fs": {"all": true, "scope": []}} sets
// api.all to false and api.fs.all to true, because the inner one is read by the FileSystemApi
// overload.
static Status read_value(json::Reader& reader, ShellSettings::PageApi& api) {
    using json::field;
    using PageApi = ShellSettings::PageApi;
    return json::read_record(reader, api, "struct PageApi", field("all", &PageApi::all),
                             field("fs", &PageApi::fs));
}

static Status read_value(json::Reader& reader, ShellSettings::Shell& shell) {
    using json::field;
    using Shell = ShellSettings::Shell;
    return json::read_record(reader, shell, "struct Shell", field("security", &Shell::security),
                             field("updater", &Shell::updater),
                             field("system_tray", &Shell::system_tray),
                             field("page_api", &Shell::page_api));
}

// Takes the strings as they come: a product_name of "a/b" is read without complaint here, and it
// is get_data_dir, which makes a directory of that name, that refuses it and ends the program.
static Status read_value(json::Reader& reader, ShellSettings::Package& package) {
    using json::field;
    using Package = ShellSettings::Package;
    return json::read_record(reader, package, "struct Package",
                             field("product_name", &Package::product_name),
                             field("version", &Package::version));
}

// The two commands are only stored as text; reading them runs nothing.
static Status read_value(json::Reader& reader, ShellSettings::Build& build) {
    using json::field;
    using Build = ShellSettings::Build;
    return json::read_record(reader, build, "struct Build", field("dist_dir", &Build::dist_dir),
                             field("dev_path", &Build::dev_path),
                             field("before_build_command", &Build::before_build_command),
                             field("before_dev_command", &Build::before_dev_command),
                             field("with_global_page_api", &Build::with_global_page_api));
}

static Status read_value(json::Reader& reader, ShellSettings& settings) {
    using json::field;
    return json::read_record(
        reader, settings, "struct ShellSettings", field("shell", &ShellSettings::shell),
        field("package", &ShellSettings::package), field("build", &ShellSettings::build));
}

// The template argument alone selects the top-level overload above. A fault comes back as an error
// value instead of ending the program; get_vorn_config makes it fatal.
Result<ShellSettings> read_shell_settings(std::string_view document) {
    return json::read_document<ShellSettings>(document);
}

}  // namespace halvik
