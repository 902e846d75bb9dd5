// The resize band of a frameless window on GTK: over the band along the window's outline
// (shell/window_edges.h) the pointer shows the resize cursor for that edge, and a primary
// press there starts the window manager's resize instead of reaching the page.
//
// It watches the web view's own pointer events ahead of the view's handlers; outside the band
// every event goes on to the page untouched, and the page's cursor comes back as the pointer
// leaves the band.
#pragma once

#include <gtk/gtk.h>

#include "shell/window_edges.h"

namespace frostpad::shell::gtk {

class ResizeBand {
public:
    // `view` fills `window`; neither may outlive this object without it being destroyed first.
    ResizeBand(GtkWindow* window, GtkWidget* view);
    ~ResizeBand();

    ResizeBand(const ResizeBand&) = delete;
    ResizeBand& operator=(const ResizeBand&) = delete;

    // The rounded shape's corner radius in window units (0: square corners).
    void set_corner_radius(double radius) { corner_radius_ = radius; }
    // Maximized and full-screen windows have no band.
    void set_window_state(GdkWindowState state);

private:
    static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_leave(GtkWidget*, GdkEventCrossing* event, gpointer self);
    static void on_realize(GtkWidget*, gpointer self);
    static void on_unrealize(GtkWidget*, gpointer self);
    static void on_cursor_changed(GObject*, GParamSpec*, gpointer self);

    WindowEdge edge_at(GdkWindow* event_window, double x, double y) const;
    void hover(WindowEdge edge);
    // Follows the view's surface, which the page's cursor is set on.
    void watch_view_window();
    void forget_view_window();

    GtkWindow* window_;
    GtkWidget* view_;
    GdkWindow* view_window_ = nullptr;
    double corner_radius_ = 0;
    GdkWindowState state_ = static_cast<GdkWindowState>(0);
    // The edge under the pointer, and the page's cursor to give back when it leaves the band.
    WindowEdge hovered_ = WindowEdge::None;
    GdkCursor* page_cursor_ = nullptr;
    bool setting_cursor_ = false;
    // A press that started a resize: its release is not the page's either.
    bool pressed_ = false;
};

}  // namespace frostpad::shell::gtk
