#pragma once
// The download site's manifest "pelorin-downloads.json": the stable entry at
// the top level and an optional "beta" entry, each with its Windows artifact
// either under "artifacts"."windows" or (the older layout) as "windows" that
// also carries the version and the build.

#include <QByteArray>
#include <QUrl>
#include <optional>
#include <stdexcept>

#include "app_update_kit/update_info.h"

namespace app {

// A manifest that cannot be read: not JSON, not an object, or a member of the
// wrong type. A check that meets one fails, so nothing stored changes.
class UpdateManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The update the manifest offers above currentBuild (the beta entry only with
// includeBeta), or none; throws UpdateManifestError for an unreadable document.
std::optional<UpdateInfo> parseUpdateManifest(const QByteArray& text, qint64 currentBuild, bool includeBeta,
                                              const QUrl& defaultPage);

// Notes by language as the manifest and the stored found update hold them: a
// language is kept only with at least one text item, and only its text items.
QMap<QString, QStringList> notesByLocaleFromJson(const QByteArray& objectText);
QByteArray notesByLocaleToJson(const QMap<QString, QStringList>& notes);

}  // namespace app
