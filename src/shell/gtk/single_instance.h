// One running copy per user session: a GtkApplication that owns the application id on
// the session bus. A later start finds the id taken, asks the running copy to come
// forward and ends; without a usable session bus every start runs on its own.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace frostpad::shell::gtk {

class SingleInstance {
public:
    enum class Role {
        First,   // owns the id: runs the program, later starts come to it
        Second,  // another process owns the id: hand over and end
        Alone,   // no usable session bus: runs the program without uniqueness
    };

    explicit SingleInstance(const std::string& identifier);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Claims the id on the session bus. Needs GTK initialised (the first copy's
    // GtkApplication start-up step initialises it otherwise, and aborts without a display).
    Role claim();

    // Second copy: asks the first to come forward, handing on the launcher's start-up
    // notification id so the raised window ends the launch feedback, and returns once
    // the request has left this process.
    void ask_first_to_activate(const std::optional<std::string>& startup_id);

    // First copy: called for every later start, from the event loop.
    void on_activate(std::function<void()> handler);

private:
    static void activated(GApplication*, gpointer self);

    GtkApplication* application_ = nullptr;
    Role role_ = Role::Alone;
    std::function<void()> on_activate_;
};

}  // namespace frostpad::shell::gtk
