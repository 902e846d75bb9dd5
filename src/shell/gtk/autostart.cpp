#include "autostart.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "gobject_ptr.h"

namespace frostpad::shell::gtk {
namespace {

struct KeyFileFree {
    void operator()(GKeyFile* f) const { g_key_file_free(f); }
};

Result<std::string> running_executable() {
    GError* error = nullptr;
    GCharPtr path(g_file_read_link("/proc/self/exe", &error));
    if (!path) return make_error(take_message(error, "cannot find the running program"));
    std::string program(path.get());
    // A program replaced on disk while it runs (a package upgrade renames the new one over it)
    // is named with " (deleted)" after its path; the program to start at login is the new one
    // at that path.
    constexpr std::string_view kDeleted = " (deleted)";
    if (program.ends_with(kDeleted) && !g_file_test(program.c_str(), G_FILE_TEST_EXISTS)) {
        program.resize(program.size() - kDeleted.size());
    }
    return program;
}

// One argument of an Exec value: quoted when it holds spaces or reserved characters, with every
// percent sign doubled (a percent sign starts a field code anywhere, quoted or not).
std::string exec_argument(std::string_view text) {
    bool needs_quotes = false;
    for (char c : text) {
        if (std::strchr(" \t\n\"'\\><~|&;$*?#()`", c)) needs_quotes = true;
    }
    std::string argument;
    if (needs_quotes) argument += '"';
    for (char c : text) {
        if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
        if (c == '%') argument += '%';
        argument += c;
    }
    if (needs_quotes) argument += '"';
    return argument;
}

}  // namespace

std::string desktop_exec_for(const std::string& program_path) {
    // Launchers look for the program named first before they turn "%%" back into "%" (GLib
    // drops such an entry altogether), so a path with a percent sign goes second, to a shell
    // that only starts it.
    if (program_path.find('%') != std::string::npos) {
        return "/bin/sh -c " + exec_argument("exec \"$0\"") + " " + exec_argument(program_path);
    }
    // The key file writer escapes each backslash once more, as the string value it is.
    return exec_argument(program_path);
}

Autostart::Autostart(std::string entry_name, std::string app_name)
    : entry_name_(std::move(entry_name)), app_name_(std::move(app_name)) {}

std::string Autostart::entry_path() const {
    GCharPtr path(g_build_filename(g_get_user_config_dir(), "autostart",
                                   (entry_name_ + ".desktop").c_str(), nullptr));
    return path.get();
}

Result<bool> Autostart::is_enabled() const {
    std::string path = entry_path();
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return false;
    std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &error)) {
        // A file we cannot parse does not start anything at login.
        g_error_free(error);
        return false;
    }
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    if (g_key_file_get_boolean(file.get(), group, "Hidden", nullptr)) return false;
    error = nullptr;
    gboolean autostart_enabled =
        g_key_file_get_boolean(file.get(), group, "X-GNOME-Autostart-enabled", &error);
    if (error) {
        g_error_free(error);
        return true;
    }
    return autostart_enabled != FALSE;
}

Status write_autostart_entry(const std::string& entry_path, const std::string& app_name,
                             const std::string& program_path) {
    GCharPtr folder(g_path_get_dirname(entry_path.c_str()));
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
        return make_error(std::string(g_strerror(errno)));
    }
    std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    g_key_file_set_string(file.get(), group, "Type", "Application");
    g_key_file_set_string(file.get(), group, "Version", "1.0");
    g_key_file_set_string(file.get(), group, "Name", app_name.c_str());
    g_key_file_set_string(file.get(), group, "Exec", desktop_exec_for(program_path).c_str());
    g_key_file_set_boolean(file.get(), group, "Terminal", FALSE);
    g_key_file_set_boolean(file.get(), group, "X-GNOME-Autostart-enabled", TRUE);
    gsize length = 0;
    GCharPtr data(g_key_file_to_data(file.get(), &length, nullptr));
    GError* error = nullptr;
    if (!g_file_set_contents(entry_path.c_str(), data.get(), static_cast<gssize>(length), &error)) {
        return make_error(take_message(error));
    }
    return ok_status();
}

Status Autostart::enable() const {
    auto program = running_executable();
    if (!program) return make_error(program.error());
    return write_autostart_entry(entry_path(), app_name_, *program);
}

Status Autostart::disable() const {
    std::string path = entry_path();
    if (g_unlink(path.c_str()) != 0 && errno != ENOENT) {
        return make_error(std::string(g_strerror(errno)));
    }
    return ok_status();
}

}  // namespace frostpad::shell::gtk
