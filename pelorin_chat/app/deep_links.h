#pragma once
// The application's deep links: one dispatcher for the program's life, fed by
// the link the program was started with and by "onDeepLink" on the channel
// "pelorin_chat/voip_push" (the host forwards the links of a second start),
// whose other calls go to the pushes, the banners and the calls.

class QString;

namespace engine {
struct AppEntryContext;
}

namespace app {

void installDeepLinks(engine::AppEntryContext* context);
// The channel's handler, once: made with the deep links, so the start-up
// step "voipPushHandler" finds it in place.
void installVoipPushChannel();
// A link from outside the program (a shared text's link): the dispatcher,
// with its confirmations.
void handleOutsideLink(const QString& link);
// Drops the channel before the engine goes away.
void uninstallDeepLinks();

}  // namespace app
