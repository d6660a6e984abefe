#pragma once
// The settings sections in the program that reach past the controller's
// setters: the data section over the history, the media cache and the sync.

namespace app {

class AppController;

void installDataSection(AppController& controller);

}  // namespace app
