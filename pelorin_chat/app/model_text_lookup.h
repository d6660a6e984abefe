#pragma once
// The texts the model code shows without a screen (the deleted-message
// preview, the History entries' titles and subtitles), taken from the
// application's global localizations.

namespace app {

// Installs the lookup over globalL10n(); called once at start. A key the
// catalogue does not give, or no localizations at all, leaves the model's
// English fallback.
void installModelTextLookup();

}  // namespace app
