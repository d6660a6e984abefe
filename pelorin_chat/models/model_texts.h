#pragma once
// Localized texts that the model code needs without a screen (the preview of
// a deleted message, the History tab's subtitles). The application installs a
// lookup over its global localizations at start; without one, or when the
// lookup has no text, callers use their English fallbacks.

#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

namespace app {

using LocalizedTextLookup = std::function<std::optional<QString>(QStringView key)>;

void setLocalizedTextLookup(LocalizedTextLookup lookup);
// The text of that catalogue key, or the fallback.
QString localizedTextOr(QStringView key, const QString& fallback);

}  // namespace app
