#pragma once
// The program's chat screens: the services a chat screen uses, taken from
// the service registry, and the opener home calls for a chat.

namespace app {

class AppController;
class HvService;

// The program's companion link service.
HvService& programHv();

// Installs what openChatDetail makes screens with (once; later calls only
// change the controller).
void installChatScreens(AppController& controller);

}  // namespace app
