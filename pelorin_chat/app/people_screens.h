#pragma once
// The people screens in the program: their context over the controller and
// the service client, the contacts tab and the floating button of the home,
// the user sheet behind the chat title and calling-card links.

#include <QWidget>

#include "ui/home/home_screen.h"

namespace app {

class AppController;

void installPeopleScreens(AppController& controller);
// Fills the home's contacts tab and floating-button actions.
void addPeopleToHome(home::HomeServices& services);

}  // namespace app
