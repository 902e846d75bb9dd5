/*
 * Keeps an input-only child surface on top of a window and turns pointer events on it into resize
 * cursors and resize drags. The surface lives from the window's realize to its unrealize, and
 * size, corner radius or state changes reshape its input region through update(). Shape, cursor
 * and drag are all worked out from frame(), so the three agree on where the edges are. Event
 * handlers act only on events from the band's own surface and let the others through.
 */
#include "resize_band.h"

#include <algorithm>

namespace frostpad::shell::gtk {
namespace {

struct EdgeLook {
    GdkWindowEdge edge;
    const char* cursor;
    // The X core cursor for themes without the named one.
    GdkCursorType fallback;
};

// NorthWest and None share the final return, so None would look like a north-west corner. Callers
// rule out None before they ask.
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

bool same_frame(const ResizeFrame& a, const ResizeFrame& b) {
    return a.width == b.width && a.height == b.height && a.corner_radius == b.corner_radius &&
           a.resizable == b.resizable && a.maximized == b.maximized && a.fullscreen == b.fullscreen;
}

}  // namespace

ResizeBand::ResizeBand(GtkWindow* window) : window_(window) {
    GtkWidget* widget = GTK_WIDGET(window_);
    // Connected after GTK's own realize handler, because the band needs the window's surface as
    // its parent. Unrealize is connected the other way round, so that the band is gone before
    // GTK's default handler destroys that surface.
    g_signal_connect_after(widget, "realize", G_CALLBACK(on_realize), this);
    g_signal_connect(widget, "unrealize", G_CALLBACK(on_unrealize), this);
    // After the page's own surface has been made and shown, so the band goes above it.
    g_signal_connect_after(widget, "map", G_CALLBACK(on_map), this);
    g_signal_connect_after(widget, "size-allocate", G_CALLBACK(on_size_allocate), this);
    g_signal_connect(widget, "motion-notify-event", G_CALLBACK(on_motion), this);
    g_signal_connect(widget, "enter-notify-event", G_CALLBACK(on_enter), this);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(on_button), this);
    // A window that is already realized will not send the signal again for its present surface, so
    // the band is made here.
    if (gtk_widget_get_realized(widget)) create_surface();
}

// The window must still exist at this point. The handlers go first, since they hold a bare pointer
// to this object.
ResizeBand::~ResizeBand() {
    g_signal_handlers_disconnect_by_data(window_, this);
    destroy_surface();
}

void ResizeBand::set_corner_radius(double radius) {
    corner_radius_ = radius;
    update();
}

void ResizeBand::set_window_state(GdkWindowState state) {
    state_ = state;
    update();
}

void ResizeBand::create_surface() {
    if (band_) return;
    GtkWidget* widget = GTK_WIDGET(window_);
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.x = 0;
    attributes.y = 0;
    // A surface needs at least one pixel each way, while an allocation may still be 0 before the
    // first layout.
    attributes.width = std::max(1, gtk_widget_get_allocated_width(widget));
    attributes.height = std::max(1, gtk_widget_get_allocated_height(widget));
    attributes.event_mask = GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK |
                            GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK;
    band_ = gdk_window_new(gtk_widget_get_window(widget), &attributes, GDK_WA_X | GDK_WA_Y);
    // Its events come to the window's handlers.
    gtk_widget_register_window(widget, band_);
    // No allocated width is -1, so the update() below always finds a difference and sets the input
    // region. Without that the new surface would take the pointer over its whole area, and it must
    // be shaped before it is shown.
    last_ = ResizeFrame{};
    last_.width = -1;
    update();
    show_above_page();
}

void ResizeBand::destroy_surface() {
    if (!band_) return;
    gtk_widget_unregister_window(GTK_WIDGET(window_), band_);
    gdk_window_destroy(band_);
    band_ = nullptr;
    // The cursor went with the surface. If the old edge were kept, show_cursor() would skip
    // setting it on the next one.
    shown_ = WindowEdge::None;
}

ResizeFrame ResizeBand::frame() const {
    GtkWidget* widget = GTK_WIDGET(window_);
    ResizeFrame frame;
    frame.width = gtk_widget_get_allocated_width(widget);
    frame.height = gtk_widget_get_allocated_height(widget);
    frame.corner_radius = corner_radius_;
    frame.resizable = gtk_window_get_resizable(window_) != FALSE;
    frame.maximized = (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    frame.fullscreen = (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return frame;
}

void ResizeBand::update() {
    if (!band_) return;
    const ResizeFrame now = frame();
    // Allocation signals also arrive when nothing has changed, so the region is rebuilt only when
    // some part of the frame differs. For example, going from 800 to 801 wide rebuilds it, while a
    // second allocation at 801 does nothing.
    if (!same_frame(now, last_)) {
        last_ = now;
        gdk_window_move_resize(band_, 0, 0, std::max(1, static_cast<int>(now.width)),
                               std::max(1, static_cast<int>(now.height)));
        cairo_region_t* region = cairo_region_create();
        for (const PixelRect& rect : resize_band_rects(now)) {
            const cairo_rectangle_int_t r{rect.x, rect.y, rect.width, rect.height};
            cairo_region_union_rectangle(region, &r);
        }
        // The region replaces the earlier one. With no rectangles it is empty, and the band then
        // takes no pointer input at all, though its surface stays in place.
        gdk_window_input_shape_combine_region(band_, region, 0, 0);
        cairo_region_destroy(region);
    }
}

void ResizeBand::show_above_page() {
    // When the band is created before the window is mapped this does nothing, and on_map() shows
    // it later.
    if (!band_ || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
    gdk_window_show(band_);
    gdk_window_raise(band_);
}

void ResizeBand::on_realize(GtkWidget*, gpointer data) {
    static_cast<ResizeBand*>(data)->create_surface();
}

void ResizeBand::on_unrealize(GtkWidget*, gpointer data) {
    static_cast<ResizeBand*>(data)->destroy_surface();
}

void ResizeBand::on_map(GtkWidget*, gpointer data) {
    auto* self = static_cast<ResizeBand*>(data);
    self->update();
    self->show_above_page();
}

void ResizeBand::on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
    static_cast<ResizeBand*>(data)->update();
}

void ResizeBand::show_cursor(double x, double y) {
    const WindowEdge edge = resize_edge(x, y, frame());
    // A new cursor is made only when the edge changes, not on each motion. Moving along the north
    // side sets it once; reaching the north-east corner sets it again. At None the last cursor
    // stays, and shown_ still matches it.
    if (edge == shown_ || edge == WindowEdge::None) return;
    GdkDisplay* display = gdk_window_get_display(band_);
    const EdgeLook wanted = look(edge);
    GdkCursor* cursor = gdk_cursor_new_from_name(display, wanted.cursor);
    if (!cursor) cursor = gdk_cursor_new_for_display(display, wanted.fallback);
    gdk_window_set_cursor(band_, cursor);
    if (cursor) g_object_unref(cursor);
    shown_ = edge;
}

gboolean ResizeBand::on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<ResizeBand*>(data);
    // These handlers are connected to the window's widget, which also receives events from its
    // other surfaces. Those get FALSE so that their normal handling goes on. The band sits at 0,0
    // of the window's surface, so the event's x and y can be used with frame() as they are.
    if (!self->band_ || event->window != self->band_) return FALSE;
    self->show_cursor(event->x, event->y);
    return TRUE;
}

gboolean ResizeBand::on_enter(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    auto* self = static_cast<ResizeBand*>(data);
    if (!self->band_ || event->window != self->band_) return FALSE;
    // A pointer that jumps onto the band brings no motion there, only this.
    self->show_cursor(event->x, event->y);
    return TRUE;
}

gboolean ResizeBand::on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<ResizeBand*>(data);
    // Serves both press and release. Whatever the button, an event on the band ends here with
    // TRUE, even when it starts no drag.
    if (!self->band_ || event->window != self->band_) return FALSE;
    // The second and third presses of a multiple click arrive again as their own events.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return TRUE;
    // The edge is worked out from the press itself and not taken from shown_, which may be left
    // over from an earlier pointer position.
    const WindowEdge edge = resize_edge(event->x, event->y, self->frame());
    if (edge == WindowEdge::None) return TRUE;
    // The window manager takes over the drag from here and needs the press in root coordinates,
    // with its button and time.
    gtk_window_begin_resize_drag(self->window_, look(edge).edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                 event->time);
    return TRUE;
}

}  // namespace frostpad::shell::gtk
