// Screenshots of the call screens, light and dark, written to
// $PELORIN_SCREENSHOT_DIR: the incoming page and card, the outgoing page of a
// video call (with the camera preview) and of an audio call, the outgoing
// card, and the group call picker.
#include <QDir>

#include "app_ui_kit/theme.h"
#include "call_screens_fixture.h"
#include "ui/video_chat/group_call_picker_sheet.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CallScreensTest;

const kit::Brightness kBoth[] = {kit::Brightness::light, kit::Brightness::dark};

QCoro::Task<> nothing() { co_return; }

// Adds themes, a target folder and grabbing to the call screens fixture. A test here fails when a
// picture cannot be written; how it looks is not compared.
class CallScreensShots : public CallScreensTest {
 protected:
  CallScreensShots() {
    // Without the variable the pictures go to a folder under the system's temp path. The folder is
    // created with its parents if needed.
    dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/call_screens_shots"));
    QDir().mkpath(dir);
  }
  // Installed on the window, where backdrop() looks it up, so each round sets the theme before it
  // builds any widget.
  void theme(kit::Brightness b) { kit::ThemeData::install(window.get(), kit::ThemeData::forBrightness(b)); }
  static QString suffix(kit::Brightness b) { return b == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light"); }
  void save(QWidget* w, const QString& name) {
    pump();
    // ASSERT_TRUE returns from this method alone, so after a failed picture the test still goes on
    // to the next one.
    ASSERT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
  }
  // A widget in the theme's surface colour over the window.
  QWidget* backdrop() {
    auto* backdrop = new QWidget(window.get());
    backdrop->setAutoFillBackground(true);
    QPalette pal = backdrop->palette();
    pal.setColor(QPalette::Window, kit::ThemeData::of(window.get()).colors.surface);
    backdrop->setPalette(pal);
    return backdrop;
  }
  // A card on the backdrop, as the card host floats it.
  void saveCard(QWidget* card, const QString& name) {
    QWidget* backdrop = this->backdrop();
    card->setParent(backdrop);
    card->move(24, 24);
    backdrop->show();
    card->show();
    pump();
    // The size is read after pump(), once the shown card has been laid out. 48 is the 24 pixel
    // margin on both sides, so a card of 300 by 100 gives a picture of 348 by 148.
    backdrop->resize(card->width() + 48, card->height() + 48);
    save(backdrop, name);
    // The card is a child of the backdrop and goes with it, so the caller must not touch it
    // afterwards.
    delete backdrop;
  }
  void reset() {
    while (nav->canPop()) nav->pop();
    pump();
    // The waits of the previous page may already be answered. With new ones the next page starts
    // out unanswered again.
    permission = std::make_shared<testing_support::Pending<kit::MediaPermissionResult>>();
    room = std::make_shared<testing_support::Pending<std::optional<QString>>>();
  }
  QString dir;
};

TEST_F(CallScreensShots, IncomingPageAndCard) {
  for (const kit::Brightness b : kBoth) {
    theme(b);
    reset();
    pushIncoming(app::IncomingCallView{QStringLiteral("Bob Marsh"), QStringLiteral("assets/default_avatar.png"), QStringLiteral("77"), false});
    save(nav, "incoming_page" + suffix(b));
    reset();
    // Neither a name nor a picture, to show what the page looks like when the caller's details are
    // empty.
    pushIncoming(app::IncomingCallView{QStringLiteral(""), QString(), QStringLiteral("78"), false});
    save(nav, "incoming_page_no_name" + suffix(b));
    reset();
    // The callbacks make it the card instead of the page; they do nothing, as no button is
    // pressed. It starts without a parent and gets one in saveCard().
    auto* card = new app::IncomingCallScreen(app::IncomingCallView{QStringLiteral("Carol"), QString(), QStringLiteral("79"), true},
                                             app::IncomingCardCallbacks{[] {}, [] {}});
    saveCard(card, "incoming_card" + suffix(b));
  }
}

TEST_F(CallScreensShots, OutgoingPagesAndCard) {
  for (const kit::Brightness b : kBoth) {
    theme(b);
    reset();
    pushOutgoing(app::OutgoingCallView{{"u-bob"}, QStringLiteral("Bob Marsh"), QString(), std::nullopt, false});
    // The room is not answered, so the picture shows the page after permission and still waiting
    // for its room.
    permission->answer(kit::MediaPermissionResult::granted);
    save(nav, "outgoing_video_page" + suffix(b));
    reset();
    pushOutgoing(app::OutgoingCallView{{"u-bob", "u-carol"}, QStringLiteral("Climbers"), QString(), QStringLiteral("Bob, Carol"), true});
    permission->answer(kit::MediaPermissionResult::granted);
    pump();
    // The pump() before this lets the start-up get as far as asking for the room, so the audio
    // page is pictured after the room was created.
    room->answer(QStringLiteral("80"));
    save(nav, "outgoing_audio_page" + suffix(b));
    reset();
    // No permission is given for the card, so it is pictured at the very start of the attempt.
    auto* card = new app::OutgoingCallScreen(app::OutgoingCallView{{"u-dana"}, QStringLiteral("Dana"), QString(), std::nullopt, true},
                                             [] {});
    saveCard(card, "outgoing_card" + suffix(b));
  }
}

TEST_F(CallScreensShots, GroupCallPicker) {
  app::AppData data;
  data.accountQrId = QStringLiteral("me");
  app::ChatFields f;
  f.id = QStringLiteral("g1");
  f.title = QStringLiteral("Climbers");
  // Four members that cover different rows: the account itself, Ann as creator, Bea online, and
  // u-cid, who is excluded through the port and has no contact entry to supply a name.
  f.participantIds = {"me", "u-ann", "u-bea", "u-cid"};
  f.onlineParticipantIds = {"u-bea"};
  f.creator = QStringLiteral("u-ann");
  f.type = app::ChatType::privateGroup;
  data.chats = {app::Chat(f)};
  data.pelorinContacts << app::PelorinContact{.id = QStringLiteral("u-ann"), .name = QStringLiteral("Ann Lee")}
                       << app::PelorinContact{.id = QStringLiteral("u-bea"), .name = QStringLiteral("Bea Holm")};
  app::GroupCallPickerPorts& p = app::GroupCallPickerPorts::installed();
  // The lambda holds its own copy of the data, so both themes show the same group.
  p.data = [data] { return data; };
  p.excludedFor = [](const QString&) { return QSet<QString>{"u-cid"}; };
  p.setExcluded = [](QString, QSet<QString>) { return nothing(); };
  for (const kit::Brightness b : kBoth) {
    theme(b);
    auto* sheet = new app::GroupCallPickerSheet(false, QStringLiteral("g1"));
    QWidget* backdrop = this->backdrop();
    sheet->setParent(backdrop);
    backdrop->resize(400, 640);
    // Nothing lays the sheet out here, so it is given the backdrop's full size by hand.
    sheet->setGeometry(0, 0, 400, 640);
    backdrop->show();
    sheet->show();
    save(backdrop, "group_call_picker" + suffix(b));
    delete backdrop;
  }
  // p refers to the installed ports, so this clears them for the whole process and later tests do
  // not meet these lambdas.
  p = {};
}

}  // namespace
