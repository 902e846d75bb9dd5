/*
 * Drives one GTK top-level window and the web view inside it: requests become GTK calls, and GTK
 * signals become WindowEvents for the registered handler. The constructor configures and realizes
 * the window, load_page starts the page, and scripts given to deliver_script queue up until
 * mark_page_ready runs them in order. Signal handlers cache the window state, position, size and
 * scale, which later queries and events read back. Once GTK destroys the window, destroyed_ is set
 * and the object may live on, so operations test that flag first. Key presses and input method
 * answers are tracked side by side, so that when_keys_answered can call back once the keys are
 * settled or a time limit passes.
 */
#include "gtk_window.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "assets.h"
#include "gobject_ptr.h"
#include "gtk_shell.h"
#include "monitors.h"
#include "x11.h"

namespace frostpad::shell::gtk {
namespace {

// The object can outlive its GTK window, so this is an ordinary result after destruction, not a
// sign of corrupted state.
Error gone() { return make_error("the window no longer exists"); }
// gtk_widget_get_window gives null for an unrealized widget. The constructor realizes the window,
// so callers that need the surface can normally work before the first show.
Error not_realized() { return make_error("the window has no native surface yet"); }

// The SOURCE operator replaces the pixels, alpha included; under cairo's default OVER operator,
// painting with alpha 0 would change nothing. The save and restore keep that operator from
// reaching later drawing, and returning FALSE lets GTK go on to draw the web view.
gboolean clear_background(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

// Physical values are device pixels, GTK's own are logical units, and the scale is a whole number.
// Rounds to the nearest pixel with halves away from zero: 10.4 at scale 2 is 20.8 and gives 21.
int32_t to_physical(double logical, int scale) {
    return static_cast<int32_t>(std::lround(logical * scale));
}

}  // namespace

GtkShellWindow::GtkShellWindow(GtkShell& shell, const WindowOptions& options, WebKitWebView* view)
    : shell_(shell), options_(options), label_(options.label), view_(view) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // The shell owns a reference so the object outlives GTK's destroy for our bookkeeping.
    g_object_ref(window_);

    gtk_window_set_title(window_, options.title.c_str());
    // GTK takes whole logical units here, so fractional sizes from the options are rounded; the
    // window's scale is not applied.
    gtk_window_set_default_size(window_, static_cast<int>(std::lround(options.inner_size.width)),
                                static_cast<int>(std::lround(options.inner_size.height)));
    if (options.min_inner_size) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(std::lround(options.min_inner_size->width));
        hints.min_height = static_cast<int>(std::lround(options.min_inner_size->height));
        gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (options.position) {
        gtk_window_move(window_, static_cast<int>(std::lround(options.position->x)),
                        static_cast<int>(std::lround(options.position->y)));
    } else {
        gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    }
    gtk_window_set_decorated(window_, options.decorations);
    gtk_window_set_resizable(window_, options.resizable);
    gtk_window_set_deletable(window_, options.closable);
    gtk_window_set_skip_taskbar_hint(window_, options.skip_taskbar);
    gtk_window_set_skip_pager_hint(window_, options.skip_taskbar);
    gtk_window_set_focus_on_map(window_, options.focused);
    gtk_window_set_keep_above(window_, options.always_on_top);
    // GTK 3 has no getter for keep-above, so the requested value is remembered here and updated by
    // set_always_on_top.
    always_on_top_ = options.always_on_top;
    if (options.maximized) gtk_window_maximize(window_);

    if (options.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
        // The visual has to be chosen before the window is realized below. It is null when the
        // screen offers no visual with an alpha channel, and the window then keeps its default
        // one.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(GTK_WIDGET(window_), visual);
        }
        gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
        // Clear to transparent before the page paints, or old frames show through.
        g_signal_connect(window_, "draw", G_CALLBACK(clear_background), nullptr);
        // The web view paints a background of its own over the cleared window, so that has to be
        // transparent as well.
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
    }

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));

    // Each handler gets this object as its data pointer, which is also the key the destructor uses
    // to disconnect them from the window.
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale_factor), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    if (options.resize_band) resize_band_ = std::make_unique<ResizeBand>(window_);
    // Runs before the view's own handler passes the key on to the page.
    g_signal_connect(view_, "key-press-event", G_CALLBACK(on_view_key_press), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_view_button_press), this);
    connect_input_method();
    // Creates the X11 window without showing it, so native_handle, set_blur_behind and the
    // position queries have a surface to work on while the window is still hidden. Visual and
    // handlers are in place by now.
    gtk_widget_realize(GTK_WIDGET(window_));
    // The starting value on_scale_factor compares with, so a notification that leaves the scale
    // unchanged sends no event.
    last_scale_ = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

GtkShellWindow::~GtkShellWindow() {
    // Each pending timer holds a raw pointer to its KeyWait, so it must go before the waits are
    // freed. The callbacks of waits still open at this point are not called.
    for (auto& wait : key_waits_) {
        if (wait->timeout) g_source_remove(wait->timeout);
    }
    // The input method context's handlers also carry this object as data and have to be cut before
    // it goes away.
    if (WebKitInputMethodContext* context = webkit_web_view_get_input_method_context(view_)) {
        g_signal_handlers_disconnect_by_data(context, this);
    }
    // The band holds handlers on the window: it lets go while the window still exists.
    resize_band_.reset();
    if (window_) {
        // Disconnecting before gtk_widget_destroy keeps on_destroy from running on an object under
        // destruction: no Destroyed event is sent and the shell is not called back. A window GTK
        // has already destroyed only needs the constructor's reference dropped.
        g_signal_handlers_disconnect_by_data(window_, this);
        if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
        g_object_unref(window_);
    }
}

void GtkShellWindow::load_page() {
    webkit_web_view_load_uri(view_, page_url(options_.page).c_str());
}

Status GtkShellWindow::show() {
    if (destroyed_) return gone();
    gtk_widget_show(GTK_WIDGET(window_));
    return ok_status();
}

Status GtkShellWindow::hide() {
    if (destroyed_) return gone();
    // X11 forgets where an unmapped window was; remember it so showing puts it back.
    if (gtk_widget_get_visible(GTK_WIDGET(window_)) && !(state_ & GDK_WINDOW_STATE_MAXIMIZED)) {
        // The position has to be read while the window is still mapped. Moving it after hiding
        // makes GTK keep the coordinates for the next show. A maximized window skips this, since
        // its current corner is not the place it should return to.
        int x = 0, y = 0;
        gtk_window_get_position(window_, &x, &y);
        gtk_widget_hide(GTK_WIDGET(window_));
        gtk_window_move(window_, x, y);
    } else {
        gtk_widget_hide(GTK_WIDGET(window_));
    }
    return ok_status();
}

// This and the next three calls are requests to the window manager. state_ changes when
// on_window_state hears back, so is_minimized or is_maximized asked straight afterwards can still
// give the old answer.
Status GtkShellWindow::minimize() {
    if (destroyed_) return gone();
    gtk_window_iconify(window_);
    return ok_status();
}

Status GtkShellWindow::unminimize() {
    if (destroyed_) return gone();
    gtk_window_deiconify(window_);
    return ok_status();
}

Status GtkShellWindow::maximize() {
    if (destroyed_) return gone();
    gtk_window_maximize(window_);
    return ok_status();
}

Status GtkShellWindow::unmaximize() {
    if (destroyed_) return gone();
    gtk_window_unmaximize(window_);
    return ok_status();
}

// Asking for the server time is a round trip to the X server. Without a surface there is nobody to
// ask, and GDK_CURRENT_TIME stands in.
Status GtkShellWindow::set_focus() {
    if (destroyed_) return gone();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    // A real server timestamp keeps the window manager's focus-stealing rules happy.
    guint32 time = gdk ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(window_, time);
    return ok_status();
}

Status GtkShellWindow::destroy() {
    if (destroyed_) return gone();
    // Emits "destroy" before returning, so on_destroy has already set destroyed_, sent the
    // Destroyed event and told the shell when the caller gets its status. A second call then
    // returns the error.
    gtk_widget_destroy(GTK_WIDGET(window_));
    return ok_status();
}

Status GtkShellWindow::set_size(LogicalSize size) {
    if (destroyed_) return gone();
    // gtk_window_resize demands sizes above zero, so a width of 0.3, which rounds to 0, becomes 1.
    gtk_window_resize(window_, std::max(1, static_cast<int>(std::lround(size.width))),
                      std::max(1, static_cast<int>(std::lround(size.height))));
    return ok_status();
}

// Divides by the scale and leaves the destroyed check and rounding to the logical overload. Odd
// pixel counts may shift by one: 801 at scale 2 is 400.5, rounds to 401 and ends as 802 pixels.
Status GtkShellWindow::set_size(PhysicalSize size) {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return set_size(LogicalSize{static_cast<double>(size.width) / scale,
                                static_cast<double>(size.height) / scale});
}

Status GtkShellWindow::set_position(LogicalPosition position) {
    if (destroyed_) return gone();
    gtk_window_move(window_, static_cast<int>(std::lround(position.x)),
                    static_cast<int>(std::lround(position.y)));
    return ok_status();
}

// Same conversion as for sizes, but negative coordinates are valid, for a window left of or above
// the origin: -101 at scale 2 is -50.5 and rounds away from zero to -51.
Status GtkShellWindow::set_position(PhysicalPosition position) {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return set_position(LogicalPosition{static_cast<double>(position.x) / scale,
                                        static_cast<double>(position.y) / scale});
}

Status GtkShellWindow::set_title(const std::string& title) {
    if (destroyed_) return gone();
    gtk_window_set_title(window_, title.c_str());
    return ok_status();
}

// A destroyed window and one without a title both give an empty string, as this getter has no way
// to report an error.
std::string GtkShellWindow::title() const {
    const char* title = destroyed_ ? nullptr : gtk_window_get_title(window_);
    return title ? title : "";
}

// Dark if either the application preference is set or the theme's name ends in "-dark", as in
// "Adwaita-dark"; the suffix test is case-sensitive. g_object_get hands back a copy of the name,
// which the owner below frees.
std::string GtkShellWindow::theme() const {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme_name, nullptr);
    GCharPtr owned(theme_name);
    bool dark = prefer_dark || (theme_name && g_str_has_suffix(theme_name, "-dark"));
    return dark ? "dark" : "light";
}

// Asks the surface itself rather than the cached state_, and answers false when there is no
// surface.
bool GtkShellWindow::is_fullscreen() const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}

bool GtkShellWindow::is_decorated() const { return gtk_window_get_decorated(window_) != FALSE; }

bool GtkShellWindow::is_resizable() const { return gtk_window_get_resizable(window_) != FALSE; }

bool GtkShellWindow::is_closable() const { return gtk_window_get_deletable(window_) != FALSE; }

bool GtkShellWindow::is_enabled() const {
    return gtk_widget_get_sensitive(GTK_WIDGET(window_)) != FALSE;
}

Status GtkShellWindow::set_icon(const Icon& icon) {
    if (destroyed_) return gone();
    // The pixbuf reads width * height * 4 bytes without knowing how long the buffer is, so a short
    // one would be read past its end. The cast comes first so that the product is computed as
    // size_t; a 256 by 256 icon needs exactly 262144 bytes.
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != static_cast<size_t>(icon.width) * icon.height * 4) {
        return make_error("the icon's pixel data does not match its size");
    }
    // g_bytes_new copies the pixels, so the caller's icon may go away afterwards. The pixbuf takes
    // its own reference to the bytes and the window takes one to the pixbuf, hence the two unrefs.
    // Rows are packed, with a stride of width * 4.
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    g_bytes_unref(bytes);
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
    return ok_status();
}

Status GtkShellWindow::set_always_on_top(bool on_top) {
    if (destroyed_) return gone();
    gtk_window_set_keep_above(window_, on_top);
    always_on_top_ = on_top;
    return ok_status();
}

// The ellipse is a corner's full diameter in device pixels. Passing no value removes the shape and
// squares the resize band's corners.
Status GtkShellWindow::set_rounded_shape(std::optional<uint32_t> ellipse) {
    if (destroyed_) return gone();
    if (!ellipse) {
        gtk_widget_shape_combine_region(GTK_WIDGET(window_), nullptr);
        if (resize_band_) resize_band_->set_corner_radius(0);
        return ok_status();
    }
    // The mask is cut for the size read here and does not stretch with the window, so a new size
    // needs a new call.
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    if (width <= 0 || height <= 0) return make_error("the window has no size yet");
    // With an ellipse of 24 at scale 2 the radius is 24 / 2 / 2 = 6 units. A window only 8 units
    // high caps it at 4, so that opposite arcs meet instead of crossing. The band is given the
    // uncapped 6, since a later size may have room for it.
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    // The ellipse is in device pixels; the shape is drawn in the window's own units.
    double radius = std::min({*ellipse / 2.0 / scale, width / 2.0, height / 2.0});
    // The band follows the outline at any later size too.
    if (resize_band_) resize_band_->set_corner_radius(*ellipse / 2.0 / scale);
    // One bit per pixel is enough, because a window shape has no partial coverage: a pixel is
    // either inside or cut off.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
    cairo_t* cr = cairo_create(mask);
    cairo_new_sub_path(cr);
    // Four quarter circles, starting at the top right and going clockwise because y grows
    // downwards. cairo_arc joins each to the previous one with a straight line, which forms the
    // edges; a radius of 0 leaves a plain rectangle.
    cairo_arc(cr, width - radius, radius, radius, -G_PI / 2, 0);
    cairo_arc(cr, width - radius, height - radius, radius, 0, G_PI / 2);
    cairo_arc(cr, radius, height - radius, radius, G_PI / 2, G_PI);
    cairo_arc(cr, radius, radius, radius, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
    cairo_surface_destroy(mask);
    gtk_widget_shape_combine_region(GTK_WIDGET(window_), region);
    cairo_region_destroy(region);
    return ok_status();
}

// The value returned says whether the window manager announces support for the property, not
// whether blur is now on: turning it off under a supporting manager also gives true.
Result<bool> GtkShellWindow::set_blur_behind(bool enabled) {
    if (destroyed_) return gone();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk) return not_realized();
    GdkDisplay* display = gdk_window_get_display(gdk);
    // KDE's window manager blurs behind windows that carry this property (an empty
    // region means the whole window); others ignore it.
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    Atom blur = gdk_x11_get_xatom_by_name_for_display(display, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    ::Window xid = GDK_WINDOW_XID(gdk);
    // X errors arrive asynchronously and GDK ends the program on one that is not trapped. Popping
    // the trap waits for the server, so a refusal of the change below is seen here and becomes an
    // error result.
    gdk_x11_display_error_trap_push(display);
    if (enabled) {
        XChangeProperty(xdisplay, xid, blur, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
    } else {
        XDeleteProperty(xdisplay, xid, blur);
    }
    if (gdk_x11_display_error_trap_pop(display) != 0) {
        return make_error("the window system refused the blur request");
    }
    return gdk_x11_screen_supports_net_wm_hint(
               gdk_window_get_screen(gdk),
               gdk_atom_intern_static_string("_KDE_NET_WM_BLUR_BEHIND_REGION")) != FALSE;
}

// The corner of the window including the manager's frame, in device pixels; inner_position gives
// the corner of the content. With a 30 unit title bar at scale 2 their y values differ by 60.
Result<PhysicalPosition> GtkShellWindow::outer_position() const {
    if (destroyed_) return gone();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk) return not_realized();
    // Frame extents stay right while the window is hidden; gtk_window_get_position does not.
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    int scale = gdk_window_get_scale_factor(gdk);
    return PhysicalPosition{to_physical(frame.x, scale), to_physical(frame.y, scale)};
}

Result<PhysicalPosition> GtkShellWindow::inner_position() const {
    if (destroyed_) return gone();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk) return not_realized();
    int x = 0, y = 0;
    // The origin is in root window coordinates, so it can be compared with outer_position.
    gdk_window_get_origin(gdk, &x, &y);
    int scale = gdk_window_get_scale_factor(gdk);
    return PhysicalPosition{to_physical(x, scale), to_physical(y, scale)};
}

Result<PhysicalSize> GtkShellWindow::outer_size() const {
    if (destroyed_) return gone();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk) return not_realized();
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    int scale = gdk_window_get_scale_factor(gdk);
    return PhysicalSize{static_cast<uint32_t>(frame.width * scale),
                        static_cast<uint32_t>(frame.height * scale)};
}

// Uses GTK's size, so unlike the other geometry queries it needs no surface. A content area of 400
// by 300 at scale 2 gives 800 by 600.
Result<PhysicalSize> GtkShellWindow::inner_size() const {
    if (destroyed_) return gone();
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return PhysicalSize{static_cast<uint32_t>(width * scale),
                        static_cast<uint32_t>(height * scale)};
}

Result<bool> GtkShellWindow::is_visible() const {
    if (destroyed_) return gone();
    return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
}

// Answers from the last window-state event, as does is_maximized, so it trails a request the
// window manager has not yet carried out.
Result<bool> GtkShellWindow::is_minimized() const {
    if (destroyed_) return gone();
    return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkShellWindow::is_maximized() const {
    if (destroyed_) return gone();
    return (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

Result<bool> GtkShellWindow::is_focused() const {
    if (destroyed_) return gone();
    return gtk_window_is_active(window_) != FALSE;
}

Result<double> GtkShellWindow::scale_factor() const {
    if (destroyed_) return gone();
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

// Zero is not a valid X11 window id, so it can mean that there is no window.
uint64_t GtkShellWindow::native_handle() const {
    if (destroyed_) return 0;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    return gdk ? static_cast<uint64_t>(GDK_WINDOW_XID(gdk)) : 0;
}

std::optional<Monitor> GtkShellWindow::current_monitor() const {
    if (destroyed_) return std::nullopt;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (!monitor) return std::nullopt;
    return monitor_from_gdk(monitor);
}

Status GtkShellWindow::start_dragging() {
    if (destroyed_) return gone();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk) return not_realized();
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return make_error("no pointer device");
    GdkModifierType mask{};
    // Reads the button state as it is now, not as it was when the page saw the press.
    gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &mask);
    // A quick click may be over before its message arrives; starting a move then would
    // leave the window glued to the pointer until the next click.
    if (!(mask & GDK_BUTTON1_MASK)) return ok_status();
    int root_x = 0, root_y = 0;
    // The window manager takes over the drag and expects root coordinates, not ones relative to
    // this window.
    gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
    gtk_window_begin_move_drag(window_, 1, root_x, root_y, GDK_CURRENT_TIME);
    return ok_status();
}

// Unlike maximize, this respects options_.maximizable: a window that may not be maximized is left
// alone and the call still succeeds. The direction comes from state_, the last state the window
// manager reported.
Status GtkShellWindow::toggle_maximize() {
    if (destroyed_) return gone();
    if (!options_.maximizable) return ok_status();
    if (state_ & GDK_WINDOW_STATE_MAXIMIZED) {
        gtk_window_unmaximize(window_);
    } else {
        gtk_window_maximize(window_);
    }
    return ok_status();
}

// No callback is passed, so the script's result and any exception it throws are dropped. Giving
// the length spares WebKit from looking for a terminator.
void GtkShellWindow::evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A script run before the page is ready could find its listeners missing, so it is held back.
// After destruction scripts are dropped silently.
void GtkShellWindow::deliver_script(std::string script) {
    if (destroyed_) return;
    if (!page_ready_) {
        pending_scripts_.push_back(std::move(script));
        return;
    }
    evaluate(script);
}

// Taking scripts from the front keeps the order in which they were delivered. From here on
// deliver_script evaluates directly.
void GtkShellWindow::mark_page_ready() {
    page_ready_ = true;
    while (!pending_scripts_.empty()) {
        evaluate(pending_scripts_.front());
        pending_scripts_.pop_front();
    }
}

// The event is passed by non-const reference so the handler can write to it: on_delete reads
// prevent_close afterwards. Without a registered handler the event comes back unchanged.
void GtkShellWindow::dispatch(WindowEvent& event) {
    if (shell_.registrations().on_window_event) {
        shell_.registrations().on_window_event(shell_, *this, event);
    }
}

// Configure events also arrive when nothing relevant changed, so position and size are each
// compared with the last values and reported separately. A last x of INT32_MIN marks that no
// position is known yet: the first one is stored without a Moved event, because the window has not
// moved from anywhere.
gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(self->window_));
    PhysicalSize size{static_cast<uint32_t>(event->width * scale),
                      static_cast<uint32_t>(event->height * scale)};
    auto position = self->outer_position();
    if (position.ok() &&
        (position->x != self->last_position_.x || position->y != self->last_position_.y)) {
        bool first = self->last_position_.x == INT32_MIN;
        self->last_position_ = *position;
        if (!first) {
            WindowEvent moved{WindowEventKind::Moved, size, *position, double(scale)};
            self->dispatch(moved);
        }
    }
    if (size.width != self->last_size_.width || size.height != self->last_size_.height) {
        self->last_size_ = size;
        WindowEvent resized{WindowEventKind::Resized, size, self->last_position_, double(scale)};
        self->dispatch(resized);
    }
    return FALSE;
}

// Returning TRUE stops GTK's default action, which is to destroy the window; FALSE lets it go
// ahead and leads to on_destroy. The event carries no geometry, just empty values and a scale of
// 1.0, as do the focus and destroy events.
gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    WindowEvent event{WindowEventKind::CloseRequested, {}, {}, 1.0};
    self->dispatch(event);
    return event.prevent_close ? TRUE : FALSE;
}

gboolean GtkShellWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    WindowEvent event{WindowEventKind::Focused, {}, {}, 1.0};
    self->dispatch(event);
    return FALSE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    WindowEvent event{WindowEventKind::Unfocused, {}, {}, 1.0};
    self->dispatch(event);
    return FALSE;
}

// The one place state_ is updated; hide, toggle_maximize and the state queries rely on it. The
// band is told too, as it keeps its own view of the state.
gboolean GtkShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    self->state_ = event->new_window_state;
    if (self->resize_band_) self->resize_band_->set_window_state(self->state_);
    return FALSE;
}

// Sends the size and position that on_configure last recorded; it does not measure the window
// again.
void GtkShellWindow::on_scale_factor(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(self->window_));
    if (scale == self->last_scale_) return;
    self->last_scale_ = scale;
    WindowEvent event{WindowEventKind::ScaleFactorChanged, self->last_size_, self->last_position_,
                      double(scale)};
    self->dispatch(event);
}

// GTK may emit "destroy" more than once, so the flag lets the first one through alone. It is set
// before the event goes out, so a handler that calls back into this window gets errors rather than
// a dying widget. The shell is told last, and self is not touched after that.
void GtkShellWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (self->destroyed_) return;
    self->destroyed_ = true;
    WindowEvent event{WindowEventKind::Destroyed, {}, {}, 1.0};
    self->dispatch(event);
    self->shell_.window_destroyed(self);
}

// The event's time and hardware key code identify the press. The input method tracker hears of it
// only when note_press accepts it, along with the running count. FALSE lets the key travel on to
// the page.
gboolean GtkShellWindow::on_view_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (self->key_presses_.note_press(event->time, event->hardware_keycode)) {
        self->input_method_keys_.note_reached_view(self->key_presses_.count());
    }
    return FALSE;
}

gboolean GtkShellWindow::on_view_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    // A double click also brings a second event for the same press.
    if (event->type == GDK_BUTTON_PRESS) {
        // Both trackers are told of the same pointer press, because settle_key_waits looks one
        // press number up in both.
        auto* self = static_cast<GtkShellWindow*>(data);
        self->key_presses_.note_pointer_press();
        self->input_method_keys_.note_pointer_press();
    }
    return FALSE;
}

// The input method's module answers the keys it took through the view's input method
// context: its preedit and its commits.
void GtkShellWindow::connect_input_method() {
    WebKitInputMethodContext* context = webkit_web_view_get_input_method_context(view_);
    if (context == nullptr) return;
    using Answer = InputMethodKeys::Answer;
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK needs. Start
    // and finish of a preedit share one handler because both count as the same kind of answer.
    auto boundary = +[](WebKitInputMethodContext*, gpointer self) {
        static_cast<GtkShellWindow*>(self)->note_input_method_answer(Answer::PreeditBoundary);
    };
    g_signal_connect(context, "preedit-started", G_CALLBACK(boundary), this);
    g_signal_connect(context, "preedit-finished", G_CALLBACK(boundary), this);
    g_signal_connect(
        context, "preedit-changed", G_CALLBACK(+[](WebKitInputMethodContext*, gpointer self) {
            static_cast<GtkShellWindow*>(self)->note_input_method_answer(Answer::PreeditChanged);
        }),
        this);
    // This signal passes the committed text before the data pointer, so the handler needs that
    // extra parameter to receive self correctly. The text itself is not used.
    g_signal_connect(
        context, "committed",
        G_CALLBACK(+[](WebKitInputMethodContext*, const char*, gpointer self) {
            static_cast<GtkShellWindow*>(self)->note_input_method_answer(Answer::Committed);
        }),
        this);
}

// The time is stamped first, which restarts the quiet period of open waits. Settling may run their
// callbacks right here, inside the input method's signal.
void GtkShellWindow::note_input_method_answer(InputMethodKeys::Answer answer) {
    last_answer_us_ = g_get_monotonic_time();
    input_method_keys_.note_answer(answer);
    settle_key_waits();
}

// The actual delivery is passed in as a function so that it runs between begin_press and
// end_press, and answers the input method gives during delivery fall within that press. Settling
// comes last, when the outcome of the press is recorded.
void GtkShellWindow::dispatch_key_press(GdkEventKey* event, const std::function<void()>& dispatch) {
    // A key given back is an answer too.
    if (!input_method_keys_.begin_press(event->time, event->hardware_keycode)) {
        last_answer_us_ = g_get_monotonic_time();
    }
    dispatch();
    input_method_keys_.end_press();
    settle_key_waits();
}

// Brackets the delivery of an event that is not a key press, so answers arriving during it can be
// told apart from those given while a key is delivered.
void GtkShellWindow::dispatch_other_event(const std::function<void()>& dispatch) {
    input_method_keys_.begin_other_event();
    dispatch();
    input_method_keys_.end_other_event();
}

// Calls done once the keys before the given pointer press are no longer waited for, or a limit
// runs out. If nothing is owed, done runs before this function returns, so callers must be ready
// for that.
void GtkShellWindow::when_keys_answered(std::optional<uint64_t> press, KeyAnswerLimits limits,
                                        std::function<void(KeysAnswered)> done) {
    auto wait = std::make_unique<KeyWait>();
    wait->owner = this;
    wait->press = press;
    wait->limits = limits;
    wait->done = std::move(done);
    wait->started_us = g_get_monotonic_time();
    // The timer keeps the address of the KeyWait itself. That stays valid when key_waits_ grows or
    // shrinks, because the vector holds pointers and not the waits.
    schedule_key_wait_check(*wait, wait->started_us);
    key_waits_.push_back(std::move(wait));
    settle_key_waits();
}

// The check is due at the earlier of two ends: quiet_ms after the start or latest answer, and
// total_ms after the start. With limits of 100 and 250 and an answer at 80 ms, the check at 100 ms
// is followed by one at 180. Rounding up to whole milliseconds, 1500 µs to 2 ms, avoids waking
// just before the deadline.
void GtkShellWindow::schedule_key_wait_check(KeyWait& wait, int64_t now_us) {
    int64_t quiet_end = std::max(wait.started_us, last_answer_us_) + wait.limits.quiet_ms * 1000LL;
    int64_t total_end = wait.started_us + wait.limits.total_ms * 1000LL;
    int64_t in_us = std::max<int64_t>(0, std::min(quiet_end, total_end) - now_us);
    wait.timeout =
        g_timeout_add(static_cast<guint>((in_us + 999) / 1000), on_key_wait_check, &wait);
}

gboolean GtkShellWindow::on_key_wait_check(gpointer data) {
    auto* wait = static_cast<KeyWait*>(data);
    // Returning G_SOURCE_REMOVE ends this timer, so its id is cleared first; otherwise
    // settle_key_waits would try to remove it a second time. Settling may also free the wait, so
    // it is not used after that call.
    wait->timeout = 0;
    GtkShellWindow* self = wait->owner;
    int64_t now = g_get_monotonic_time();
    // An answer since the timer was set moves the quiet end on, but not the total one: an input
    // method that keeps answering is still cut off after total_ms.
    bool quiet =
        now >= std::max(wait->started_us, self->last_answer_us_) + wait->limits.quiet_ms * 1000LL;
    bool over = now >= wait->started_us + wait->limits.total_ms * 1000LL;
    if (quiet || over) {
        // The keys still owed are let go: they would hold up every later click.
        self->input_method_keys_.give_up(wait->press);
        self->settle_key_waits();
    } else {
        // The input method answered meanwhile: it is still working through the keys.
        self->schedule_key_wait_check(*wait, now);
    }
    return G_SOURCE_REMOVE;
}

// Finished waits are moved out of the list before any callback runs. A callback may call
// when_keys_answered, which changes key_waits_ and settles again; that would break the loop's
// iterator or run the same wait twice if both happened in one pass.
void GtkShellWindow::settle_key_waits() {
    std::vector<std::unique_ptr<KeyWait>> ready;
    for (auto it = key_waits_.begin(); it != key_waits_.end();) {
        if (!input_method_keys_.waiting_at((*it)->press)) {
            ready.push_back(std::move(*it));
            it = key_waits_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& wait : ready) {
        // A wait can be settled by an answer long before its check is due, and a timer left behind
        // would then point at freed memory.
        if (wait->timeout) g_source_remove(wait->timeout);
        // The number of key presses to report comes from the input method tracker if it has one,
        // else from the count noted at that pointer press, else from all presses counted so far.
        std::optional<uint64_t> passed = input_method_keys_.passed_before(wait->press);
        if (!passed && wait->press) passed = key_presses_.count_at_pointer_press(*wait->press);
        wait->done(
            KeysAnswered{passed.value_or(key_presses_.count()), input_method_keys_.answers()});
    }
}

}  // namespace frostpad::shell::gtk
