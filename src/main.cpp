// Frostpad: a quick, offline desktop notes tool. Takes no arguments.
#include "app.h"
#include "gtk_shell.h"

int main() {
#ifdef FROSTPAD_AUTOMATION
    constexpr bool automation = true;
#else
    constexpr bool automation = false;
#endif
    frostpad::AppState state;
    return frostpad::shell::gtk::run(frostpad::app_config(automation),
                                     frostpad::app_registrations(state));
}
