/*
 * Shows the chat settings as three blocks: the general rows, the spelling switch and the custom
 * dictionary. The section does not update single rows; it keeps a snapshot of the displayed values
 * and builds all blocks anew when currentValues() differs from it. State changes, wallpaper
 * changes and closed pickers all lead to that comparison in rebuildIfChanged(). Rows write through
 * the setters in SettingsServices, and the new value comes back by way of the state.
 */
#include "ui/settings/chat_section.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/emoji_picker/emoji_suggest_mode_sheet.h"
#include "ui/home/chat_row_texts.h"
#include "ui/home/home_menus.h"
#include "ui/settings/section_rows.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/text_scale_sheet.h"
#include "ui/wallpaper/chat_wallpaper.h"

namespace app::settings {

namespace {

// Reads the state afresh at each call; with no state installed the rows show the defaults of
// AppData.
AppData chatData() {
  const SettingsServices& s = SettingsServices::installed();
  return s.state ? s.state().data() : AppData{};
}

const ChatSectionSetters& setters() { return SettingsServices::installed().chat; }

// Rows joined by dividers, indented past the rows' icons when they have them.
QList<QWidget*> withDividers(const QList<QWidget*>& rows, bool rowsHaveIcons = true) {
  // A divider goes before every row except the first, so three rows give five widgets and an empty
  // list stays empty.
  QList<QWidget*> out;
  for (QWidget* row : rows) {
    if (!out.isEmpty()) out << new kit::SettingsDivider(rowsHaveIcons);
    out << row;
  }
  return out;
}

// A header over a card of rows, aligned with the section's first card.
QWidget* headedBlock(const QString& title, const QList<QWidget*>& rows, bool rowsHaveIcons = true) {
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(new kit::SettingsSectionHeader(title));
  column->addWidget(kit::listSection(withDividers(rows, rowsHaveIcons), QMargins()));
  return block;
}

// The dictionary: the hint when it is empty, else one row per word with its
// delete button.
QWidget* dictionarySection(const AppLocalizations& l10n, const QStringList& words) {
  // The hint and the word rows exclude each other: with an empty list the loop below adds nothing,
  // otherwise the hint is left out.
  QList<QWidget*> rows;
  if (words.isEmpty()) {
    auto* hint = new kit::StyledLabel(l10n.spellDictionaryEmpty(), kit::StyledLabel::Role::bodyMedium);
    hint->setObjectName(QStringLiteral("ChatSection_dictionaryEmpty"));
    hint->setStyle(
        [](const QWidget* w) { return kit::ThemeData::of(w).text.bodyMedium.withColor(kit::ListColors::secondary(w)); });
    auto* padded = new QWidget;
    auto* box = new QVBoxLayout(padded);
    box->setContentsMargins(16, 12, 16, 12);
    box->addWidget(hint);
    rows << padded;
  }
  for (const QString& word : words) {
    auto* remove = new kit::CompactIconButton(kit::Icon::close, 18);
    remove->setToolTip(l10n.delete_());
    remove->setObjectName(QStringLiteral("ChatSection_removeWord_") + word);
    // The word is captured by value because the list it comes from can be replaced before the
    // click. The button is the connection's context, so the connection ends with it. The row is
    // not removed here: the word list is part of the compared values, so the row goes once the
    // state reports the shorter list.
    QObject::connect(remove, &QAbstractButton::clicked, remove, [word] {
      if (setters().removeSpellCustomWord) setters().removeSpellCustomWord(word);
    });
    kit::SettingsListRow::Options o;
    o.title = word;
    o.trailing = remove;
    auto* row = new kit::SettingsListRow(o);
    row->setObjectName(QStringLiteral("ChatSection_word_") + word);
    rows << row;
  }
  // These rows carry no icons, so the dividers are not indented.
  return headedBlock(l10n.spellDictionaryHeader(), rows, false);
}

}  // namespace

// Subscribes to two sources, because the selected wallpaper lives in its own store and not in the
// application state. The column made here stays for the section's lifetime; rebuild() only
// exchanges its content.
ChatSection::ChatSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ChatSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  const SettingsServices& s = SettingsServices::installed();
  if (s.onStateChanged) s.onStateChanged(this, [this] { rebuildIfChanged(); });
  QPointer<ChatSection> self(this);
  _wallpaperListener = wallpapers().selectedId.listen([self](const QString&) {
    if (self) self->rebuildIfChanged();
  });
  rebuild();
}

// The wallpaper store can outlive the section, so the listener has to be taken off by hand.
ChatSection::~ChatSection() { wallpapers().selectedId.unlisten(_wallpaperListener); }

// An installed store takes precedence over the shared one. The constructor subscribes and the
// destructor unsubscribes through this lookup, so it must yield the same store for as long as a
// section exists.
ChatWallpaperStore& ChatSection::wallpapers() const {
  ChatWallpaperStore* store = SettingsServices::installed().wallpapers;
  return store ? *store : ChatWallpaperStore::instance();
}

// Built before its route places it: the rows take the window's language on the first show.
void ChatSection::showEvent(QShowEvent*) {
  // Later shows, for instance after the page was covered, do not build the rows again.
  if (_shown) return;
  _shown = true;
  // A full rebuild rather than rebuildIfChanged(): the row titles are not part of the compared
  // values, so a change of language alone might go unnoticed.
  rebuild();
}

QWidget* ChatSection::rowNamed(const QString& name) const { return findChild<QWidget*>(name); }

// Collects what the rows display, mostly as finished label text. A new row's value has to be
// included here, or a change to it will not trigger a rebuild.
ChatSection::Values ChatSection::currentValues() const {
  const AppLocalizations l10n = textsFor(this);
  const AppData d = chatData();
  Values v;
  v.wallpaper = chatWallpaperLabel(this, wallpapers().selectedId.value());
  v.chatTextScale = textScaleValueText(d.chatTextScale);
  v.emojiSuggestMode = emojiSuggestModeLabel(this, d.emojiSuggestMode);
  v.unreadFilterMode = home::unreadFilterModeLabel(d.unreadFilterMode, l10n);
  // The stored mode is resolved first, so the row names the mode in effect, and two stored values
  // that resolve to the same mode count as no change.
  v.chatListItemMode = home::chatListItemModeLabel(home::resolveChatListItemMode(d.chatListItemMode), l10n);
  v.autoCapitalize = d.chatAutoCapitalizeEnabled;
  v.doubleSpacePeriod = d.chatDoubleSpacePeriodEnabled;
  v.pasteBar = d.chatPasteBarEnabled;
  v.uploadProgressShowBytes = d.uploadProgressShowBytes;
  v.printHeaderFooter = d.printHeaderFooter;
  v.customChatTextScale = d.useCustomChatTextScale;
  v.spellAutocorrect = d.spellAutocorrectEnabled;
  v.words = d.spellCustomWords;
  return v;
}

// State notifications also come for data this section does not show. The comparison keeps those
// from replacing rows the user may be working with.
void ChatSection::rebuildIfChanged() {
  if (currentValues() != _values) rebuild();
}

void ChatSection::rebuild() {
  // The old blocks are retired before _blocks is pointed at the new ones further down.
  retireRows(_blocks);
  const AppLocalizations l10n = textsFor(this);
  // Taken before the rows are built and used for all of them, so the snapshot matches what is on
  // display and the next comparison is against exactly that.
  _values = currentValues();
  const Values& v = _values;
  const ChatSectionSetters& set = setters();
  QPointer<ChatSection> self(this);
  // Run by the mode sheets after a choice. The comparison makes it harmless when a state
  // notification has already rebuilt the rows.
  const auto afterPick = [self] {
    if (self) self->rebuildIfChanged();
  };

  QList<QWidget*> rows;
  rows << valueRow(QStringLiteral("ChatRow_wallpaper"), l10n.chatWallpaper(), kit::Icon::wallpaper, v.wallpaper, [self] {
    // Needs no afterPick: the listener on the selected wallpaper reports the choice.
    if (self) fireAndForget(showChatWallpaperPicker(self, self->wallpapers()), QStringLiteral("Settings/wallpaper"));
  });
  rows << switchRow(QStringLiteral("ChatRow_autoCapitalize"), l10n.chatAutoCapitalize(), kit::Icon::textFormat,
                    v.autoCapitalize, set.autoCapitalize);
  rows << switchRow(QStringLiteral("ChatRow_doubleSpacePeriod"), l10n.chatDoubleSpacePeriod(), kit::Icon::spaceBar,
                    v.doubleSpacePeriod, set.doubleSpacePeriod);
  rows << switchRow(QStringLiteral("ChatRow_pasteBar"), l10n.chatPasteBar(), kit::Icon::paste, v.pasteBar, set.pasteBar);
  rows << switchRow(QStringLiteral("ChatRow_uploadProgressShowBytes"), l10n.uploadProgressShowBytes(),
                    kit::Icon::dataUsage, v.uploadProgressShowBytes, set.uploadProgressShowBytes);
  rows << switchRow(QStringLiteral("ChatRow_printHeaderFooter"), l10n.printHeaderFooter(), kit::Icon::printer,
                    v.printHeaderFooter, set.printHeaderFooter);
  rows << switchRow(QStringLiteral("ChatRow_customTextSize"), l10n.chatCustomTextSize(), kit::Icon::formatSize,
                    v.customChatTextScale, SettingsServices::installed().textScale.setUseCustomChatTextScale);
  // The size row exists only while the custom size is on. The switch above it is one of the
  // compared values, so flipping it leads to a rebuild that adds or removes this row.
  if (v.customChatTextScale) {
    rows << valueRow(QStringLiteral("ChatRow_chatTextSize"), l10n.chatTextSize(), kit::Icon::textFields, v.chatTextScale,
                         [self] {
                           if (!self) return;
                           showTextScaleSheet(self, SettingsServices::installed().textScale, {.chatScope = true});
                         });
  }
  rows << valueRow(QStringLiteral("ChatRow_emojiSuggestMode"), l10n.emojiSuggestMode(), kit::Icon::emoji,
                       v.emojiSuggestMode, [self, afterPick] {
                         if (!self) return;
                         // The sheet gets a function that reads the mode, not the value from when
                         // the row was built.
                         EmojiSuggestModePorts ports{[] { return chatData().emojiSuggestMode; },
                                                     setters().emojiSuggestMode};
                         fireAndForget(showEmojiSuggestModeSheet(self, ports, afterPick),
                                       QStringLiteral("Settings/emojiSuggestMode"));
                       });
  rows << valueRow(QStringLiteral("ChatRow_unreadFilterMode"), l10n.unreadFilterMode(), kit::Icon::mailRead,
                       v.unreadFilterMode, [self, afterPick] {
                         if (!self) return;
                         // The current mode is read at the tap and not taken from the snapshot;
                         // the row holds only its label.
                         fireAndForget(home::showUnreadFilterModeSheet(self, chatData().unreadFilterMode,
                                                                      setters().unreadFilterMode, afterPick),
                                       QStringLiteral("Settings/unreadFilterMode"));
                       });
  rows << valueRow(QStringLiteral("ChatRow_chatListItemMode"), l10n.chatListItemMode(), kit::Icon::viewAgenda,
                       v.chatListItemMode, [self, afterPick] {
                         if (!self) return;
                         fireAndForget(home::showChatListItemModeSheet(self, chatData().chatListItemMode,
                                                                      setters().chatListItemMode, afterPick),
                                       QStringLiteral("Settings/chatListItemMode"));
                       });

  // One parent holds all three blocks, so the next rebuild can retire them together.
  _blocks = new QWidget;
  auto* column = new QVBoxLayout(_blocks);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(kit::listSection(withDividers(rows), QMargins()));
  column->addWidget(headedBlock(l10n.spellSettingsTitle(),
                               {switchRow(QStringLiteral("ChatRow_spellAutocorrect"), l10n.spellAutocorrectToggle(),
                                          kit::Icon::magicWand, v.spellAutocorrect, set.spellAutocorrect)}));
  column->addWidget(dictionarySection(l10n, v.words));
  // This is the column from the constructor, so rebuild() must not run before that layout exists.
  layout()->addWidget(_blocks);
}

}  // namespace app::settings
