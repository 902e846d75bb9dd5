// The pages and their assets, served to the web views from the GResource bundle
// compiled into the executable, under one origin: app://localhost/.
#pragma once

#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace frostpad::shell::gtk {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";

// The MIME type for a served path, by its extension. Module scripts only run when
// they arrive with a JavaScript type, so this is a fixed table, not a content guess.
std::string mime_type_for_path(std::string_view path);

// The resource path for a request path ("/" and "" serve the main page);
// empty when the request path tries to leave the bundle.
std::string resource_path_for(std::string_view request_path);

// The page address for a page path such as "index.html".
std::string page_url(std::string_view page);

// True when a navigation target stays inside the app's own origin.
bool is_app_url(std::string_view uri);

// Serves a request to the command channel's request address (protocol.h) instead of a file.
using RequestAddressHandler = void (*)(WebKitURISchemeRequest* request, void* data);

void register_asset_scheme(WebKitWebContext* context, RequestAddressHandler on_request, void* data);

}  // namespace frostpad::shell::gtk
