// The request address of the command channel (protocol.h): a page POSTs a large request to
// app://localhost/__frostpad/request and reads the answer from the response body, so neither
// side builds a script string of it.
#pragma once

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace frostpad::shell::gtk {

class GtkShell;

// Answers one request made to the request address. Refused (the page's fetch fails) unless it
// is a POST from the page of one of the shell's own windows.
void serve_request_address(GtkShell& shell, WebKitURISchemeRequest* request);

}  // namespace frostpad::shell::gtk
