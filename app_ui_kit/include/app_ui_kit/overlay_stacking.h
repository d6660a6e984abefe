#pragma once
// What stays on top of a navigator's overlay layer: a route marked to keep on
// top (the lock screen) stays above every route and floating entry that comes
// after it. Later pushes go beneath it, hidden and without the keyboard, and
// show (the top one taking the keyboard) once it is gone; floating entries
// (a loading overlay, a toast) go beneath it too, and a loading overlay that
// was up before it stays beneath it.

#include <QString>

class QWidget;

namespace kit {

class Overlay;
class Route;

// Marks the route before its push.
void keepOnTop(Route* route);
bool keepsOnTop(const Route* route);
// Whether an entry that is held on top lies above the entry.
bool isCoveredByHeldEntry(const Overlay* overlay, const QWidget* entry);

// Closes the route that holds the widget together with the routes opened
// above it in its navigator (those that keep on top stay), as when what they
// show is gone. False when the route is its navigator's first or refused.
bool closeRouteAndThoseAbove(const QWidget* inside);

// Replaces the text under the spinner of the loading overlay that is up (a
// progress count); nothing when none is up.
void setLoadingOverlayText(const QString& text);

}  // namespace kit
