// The hot key's rules for the desktop portal: when a session is Wayland, the trigger
// notation, the Request path a call must listen on, and which errors mean "no portal".
#include <gtest/gtest.h>

#include "portal_shortcut.h"

using namespace frostpad::shell::gtk;

// A non-empty display name is enough by itself, even beside a session type of "x11". An empty one
// counts as unset, so {"", "wayland"} is still Wayland through the session type and {"", "x11"} is
// not.
TEST(PortalShortcut, WaylandSessionFromEitherVariable) {
    struct Case {
        const char* wayland_display;
        const char* session_type;
        bool wayland;
    };
    const Case cases[] = {
        {"wayland-0", nullptr, true},
        // A Wayland compositor started inside an X11 login.
        {"wayland-0", "x11", true},
        {nullptr, "wayland", true},
        {"", "wayland", true},
        {"", "x11", false},
        {nullptr, "tty", false},
        {nullptr, nullptr, false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        // The message writes "(unset)" for a null pointer, so a failure tells an unset variable
        // from an empty one.
        EXPECT_EQ(is_wayland_session(c.wayland_display, c.session_type), c.wayland)
            << (c.wayland_display ? c.wayland_display : "(unset)") << " / "
            << (c.session_type ? c.session_type : "(unset)");
    }
}

TEST(PortalShortcut, TriggerInTheShortcutsNotation) {
    // Modifiers come out in one order however they were written, and a letter key in lower case,
    // while F5 keeps its capital. Text without a key, such as "<Control>" alone, gives an empty
    // trigger.
    const std::pair<const char*, const char*> cases[] = {
        {"<Control><Alt>g", "CTRL+ALT+g"},
        {"<Alt><Control>g", "CTRL+ALT+g"},
        {"<Control><Alt>G", "CTRL+ALT+g"},
        {"<Shift><Super>F5", "SHIFT+LOGO+F5"},
        {"<Control>space", "CTRL+space"},
        {"not a key", ""},
        {"<Control>", ""},
    };
    for (const auto& [accelerator, trigger] : cases) {
        EXPECT_EQ(portal_trigger(accelerator), trigger) << accelerator;
    }
}

TEST(PortalShortcut, RequestPathFromTheCallersUniqueName) {
    // The colon goes and the dot becomes an underscore, ":1.42" to "1_42", because a D-Bus object
    // path element may hold only letters, digits and underscores.
    EXPECT_EQ(portal_request_path(":1.42", "frostpad7_1"),
              "/org/freedesktop/portal/desktop/request/1_42/frostpad7_1");
    EXPECT_EQ(portal_request_path(":12.3045", "t"),
              "/org/freedesktop/portal/desktop/request/12_3045/t");
}

TEST(PortalShortcut, MissingPortalOrInterfaceAgainstAPortalThatFailed) {
    const std::string dbus = "org.freedesktop.DBus.Error.";
    // These names mean a missing portal even with the second argument false; InvalidArgs below
    // needs it true.
    for (const char* missing :
         {"ServiceUnknown", "NameHasNoOwner", "UnknownMethod", "UnknownInterface", "UnknownObject",
          "UnknownProperty", "Spawn.ChildExited", "Spawn.ExecFailed"}) {
        EXPECT_TRUE(portal_is_missing(dbus + missing, false)) << missing;
    }
    // Properties.Get on an interface the object lacks.
    EXPECT_TRUE(portal_is_missing(dbus + "InvalidArgs", true));
    // Once the interface answered, a bad argument is a failure to report.
    EXPECT_FALSE(portal_is_missing(dbus + "InvalidArgs", false));
    // Passing true must not widen the rule to these errors, nor to an empty error name.
    for (const std::string& failed :
         {dbus + "AccessDenied", dbus + "NoReply",
          std::string("org.freedesktop.portal.Error.Failed"),
          std::string("org.freedesktop.portal.Error.NotAllowed"), std::string()}) {
        EXPECT_FALSE(portal_is_missing(failed, true)) << failed;
    }
}

TEST(PortalShortcut, ResponseReasonsNameTheCallAndTheCode) {
    EXPECT_EQ(portal_response_reason("BindShortcuts", 1),
              "the desktop portal answered BindShortcuts with response 1 (the user cancelled)");
    EXPECT_EQ(portal_response_reason("CreateSession", 2),
              "the desktop portal answered CreateSession with response 2 (ended without an "
              "answer)");
    // A code without wording of its own still appears by number in the message.
    EXPECT_EQ(portal_response_reason("BindShortcuts", 7),
              "the desktop portal answered BindShortcuts with response 7 (unknown response)");
}
