// The resize band of a frameless window on GTK: an input-only surface over the page whose
// input region is the band along the window's outline (shell/window_edges.h). Over it the
// pointer shows the resize cursor for that edge, and a primary press there starts the window
// manager's resize. Everywhere else the pointer goes straight to the page, with the page's own
// cursors and hover; the page never sees the band's presses.
#pragma once

#include <gtk/gtk.h>

#include "window_edges.h"

namespace frostpad::shell::gtk {

class ResizeBand {
public:
    explicit ResizeBand(GtkWindow* window);
    ~ResizeBand();

    ResizeBand(const ResizeBand&) = delete;
    ResizeBand& operator=(const ResizeBand&) = delete;

    // The rounded shape's corner radius in window units (0: square corners).
    void set_corner_radius(double radius);
    // Maximized and full-screen windows have no band.
    void set_window_state(GdkWindowState state);

private:
    static void on_realize(GtkWidget*, gpointer self);
    static void on_unrealize(GtkWidget*, gpointer self);
    static void on_map(GtkWidget*, gpointer self);
    static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self);
    static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean on_enter(GtkWidget*, GdkEventCrossing* event, gpointer self);
    static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);

    void create_surface();
    void destroy_surface();
    // Follows the window's size, outline and state.
    void update();
    // Restacking reshuffles which surface the pointer is in: only when the window is mapped.
    void show_above_page();
    ResizeFrame frame() const;
    // The resize cursor for the edge at (x, y) of the band.
    void show_cursor(double x, double y);

    GtkWindow* window_;
    GdkWindow* band_ = nullptr;
    double corner_radius_ = 0;
    GdkWindowState state_ = static_cast<GdkWindowState>(0);
    WindowEdge shown_ = WindowEdge::None;  // the edge whose cursor the band shows
    ResizeFrame last_{};
};

}  // namespace frostpad::shell::gtk
