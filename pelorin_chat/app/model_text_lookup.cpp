/*
 * Maps a key from the model code to a member function of AppLocalizations and calls it on the
 * global localizations; the function is handed to the model code as its text lookup.
 */
#include "app/model_text_lookup.h"

#include <array>
#include <utility>

#include "models/model_texts.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

using Text = QString (AppLocalizations::*)() const;

// The catalogue keys the model code asks for.
constexpr std::array<std::pair<QStringView, Text>, 9> kModelTexts = {{
    {u"messageDeleted", &AppLocalizations::messageDeleted},
    {u"invitation", &AppLocalizations::invitation},
    {u"callFallback", &AppLocalizations::callFallback},
    {u"incomingCall", &AppLocalizations::incomingCall},
    {u"outgoingCall", &AppLocalizations::outgoingCall},
    {u"missedCall", &AppLocalizations::missedCall},
    {u"declinedCall", &AppLocalizations::declinedCall},
    {u"busyCall", &AppLocalizations::busyCall},
    {u"sentInvitation", &AppLocalizations::sentInvitation},
}};

// Nothing is cached, so each call uses the localizations globalL10n() gives at that moment. The
// key "missedCall" matches the sixth entry and calls missedCall(); a key that matches no entry
// runs through the table and gives nullopt.
std::optional<QString> modelText(QStringView key) {
  for (const auto& [name, text] : kModelTexts) {
    if (name != key) continue;
    const std::optional<AppLocalizations> l10n = globalL10n();
    if (!l10n) return std::nullopt;
    return ((*l10n).*text)();
  }
  return std::nullopt;
}

}  // namespace

void installModelTextLookup() { setLocalizedTextLookup(&modelText); }

}  // namespace app
