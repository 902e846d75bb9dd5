#include "shell/gtk/resize_band.h"

namespace frostpad::shell::gtk {
namespace {

struct EdgeLook {
    GdkWindowEdge edge;
    const char* cursor;
    // The X core cursor for themes without the named one.
    GdkCursorType fallback;
};

EdgeLook look(WindowEdge edge) {
    switch (edge) {
        case WindowEdge::North:
            return {GDK_WINDOW_EDGE_NORTH, "n-resize", GDK_TOP_SIDE};
        case WindowEdge::NorthEast:
            return {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize", GDK_TOP_RIGHT_CORNER};
        case WindowEdge::East:
            return {GDK_WINDOW_EDGE_EAST, "e-resize", GDK_RIGHT_SIDE};
        case WindowEdge::SouthEast:
            return {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize", GDK_BOTTOM_RIGHT_CORNER};
        case WindowEdge::South:
            return {GDK_WINDOW_EDGE_SOUTH, "s-resize", GDK_BOTTOM_SIDE};
        case WindowEdge::SouthWest:
            return {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize", GDK_BOTTOM_LEFT_CORNER};
        case WindowEdge::West:
            return {GDK_WINDOW_EDGE_WEST, "w-resize", GDK_LEFT_SIDE};
        case WindowEdge::NorthWest:
        case WindowEdge::None:
            break;
    }
    return {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize", GDK_TOP_LEFT_CORNER};
}

constexpr guint kAnyButton =
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;

}  // namespace

ResizeBand::ResizeBand(GtkWindow* window, GtkWidget* view) : window_(window), view_(view) {
    g_object_ref(view_);
    g_signal_connect(view_, "motion-notify-event", G_CALLBACK(on_motion), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(view_, "leave-notify-event", G_CALLBACK(on_leave), this);
    g_signal_connect_after(view_, "realize", G_CALLBACK(on_realize), this);
    g_signal_connect(view_, "unrealize", G_CALLBACK(on_unrealize), this);
    watch_view_window();
}

ResizeBand::~ResizeBand() {
    forget_view_window();
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
}

void ResizeBand::set_window_state(GdkWindowState state) {
    state_ = state;
    if (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) hover(WindowEdge::None);
}

void ResizeBand::forget_view_window() {
    if (view_window_) g_signal_handlers_disconnect_by_data(view_window_, this);
    view_window_ = nullptr;
    hovered_ = WindowEdge::None;
    if (page_cursor_) g_object_unref(page_cursor_);
    page_cursor_ = nullptr;
    pressed_ = false;
}

void ResizeBand::watch_view_window() {
    forget_view_window();
    if (!gtk_widget_get_realized(view_)) return;
    view_window_ = gtk_widget_get_window(view_);
    if (view_window_) {
        g_signal_connect(view_window_, "notify::cursor", G_CALLBACK(on_cursor_changed), this);
    }
}

WindowEdge ResizeBand::edge_at(GdkWindow* event_window, double x, double y) const {
    GdkWindow* toplevel = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!view_window_ || event_window != view_window_ || !toplevel) return WindowEdge::None;
    GtkAllocation view{};
    gtk_widget_get_allocation(view_, &view);
    ResizeFrame frame;
    frame.width = gdk_window_get_width(toplevel);
    frame.height = gdk_window_get_height(toplevel);
    frame.corner_radius = corner_radius_;
    frame.resizable = gtk_window_get_resizable(window_) != FALSE;
    frame.maximized = (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    frame.fullscreen = (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return resize_edge(x + view.x, y + view.y, frame);
}

void ResizeBand::hover(WindowEdge edge) {
    if (edge == hovered_ || !view_window_) return;
    if (hovered_ == WindowEdge::None) {
        page_cursor_ = gdk_window_get_cursor(view_window_);
        if (page_cursor_) g_object_ref(page_cursor_);
    }
    setting_cursor_ = true;
    if (edge == WindowEdge::None) {
        gdk_window_set_cursor(view_window_, page_cursor_);
        if (page_cursor_) g_object_unref(page_cursor_);
        page_cursor_ = nullptr;
    } else {
        GdkDisplay* display = gdk_window_get_display(view_window_);
        const EdgeLook wanted = look(edge);
        GdkCursor* cursor = gdk_cursor_new_from_name(display, wanted.cursor);
        if (!cursor) cursor = gdk_cursor_new_for_display(display, wanted.fallback);
        gdk_window_set_cursor(view_window_, cursor);
        if (cursor) g_object_unref(cursor);
    }
    setting_cursor_ = false;
    hovered_ = edge;
}

gboolean ResizeBand::on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<ResizeBand*>(data);
    // A drag that started in the page stays the page's, wherever it goes.
    if (event->state & kAnyButton) return FALSE;
    const WindowEdge edge = self->edge_at(event->window, event->x, event->y);
    self->hover(edge);
    return edge != WindowEdge::None;
}

gboolean ResizeBand::on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<ResizeBand*>(data);
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    if (event->type == GDK_BUTTON_RELEASE) {
        const bool ours = self->pressed_;
        self->pressed_ = false;
        return ours;
    }
    const WindowEdge edge = self->edge_at(event->window, event->x, event->y);
    if (edge == WindowEdge::None) return FALSE;
    // The second and third presses of a multiple click arrive again as their own events.
    if (event->type == GDK_BUTTON_PRESS) {
        self->pressed_ = true;
        gtk_window_begin_resize_drag(
            self->window_, look(edge).edge, static_cast<gint>(event->button),
            static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    }
    return TRUE;
}

gboolean ResizeBand::on_leave(GtkWidget*, GdkEventCrossing*, gpointer data) {
    static_cast<ResizeBand*>(data)->hover(WindowEdge::None);
    return FALSE;
}

void ResizeBand::on_realize(GtkWidget*, gpointer data) {
    static_cast<ResizeBand*>(data)->watch_view_window();
}

void ResizeBand::on_unrealize(GtkWidget*, gpointer data) {
    static_cast<ResizeBand*>(data)->forget_view_window();
}

void ResizeBand::on_cursor_changed(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<ResizeBand*>(data);
    if (self->setting_cursor_ || self->hovered_ == WindowEdge::None) return;
    // The page chose a cursor for a place the pointer has since left for the band: keep it
    // for when the pointer comes back, and show the band's.
    const WindowEdge edge = self->hovered_;
    if (self->page_cursor_) g_object_unref(self->page_cursor_);
    self->page_cursor_ = nullptr;
    self->hovered_ = WindowEdge::None;
    self->hover(edge);
}

}  // namespace frostpad::shell::gtk
