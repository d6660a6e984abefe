// Secret-mode sends against the devserver, through the composer's sender and
// the controller's store: in alice's chat with Dana a new text, a contact
// card's comment and an edit reach the server only as armoured texts, and with
// the chat marked secret but no partner address nothing is sent at all. The
// devserver's call log is searched for the typed words.
#include <gtest/gtest.h>

#include "alice_on_devserver.h"
#include "app_core_kit/fire_and_forget.h"
#include "domain/hv/hv_helpers.h"
#include "ui/chat_detail_screen/composer/composer_sender.h"
#include "ui/chat_detail_screen/composer/composer_store.h"

namespace app::test {
namespace {

using devrt::spinFor;
using devrt::spinUntil;

const QString kDana = QStringLiteral("Dana Dunn");

// A stand-in for the companion: the "armour" names the text only by its length.
QCoro::Task<std::optional<QString>> armour(QString text) {
  co_return QString::fromLatin1(kHvArmorHeader) + QStringLiteral("\nlen=%1").arg(text.size());
}

class SecretSendDevserver : public AliceOnDevserver {
 protected:
  // Every body the devserver received holding the text.
  QStringList bodiesWith(const QString& text) {
    QStringList out;
    for (const auto& call : server.control(QStringLiteral("calls"))) {
      const QString body = QString::fromStdString(call.value("body", std::string()));
      if (body.contains(text)) out << QString::fromStdString(call["operation"].get<std::string>());
    }
    return out;
  }
  void send() {
    bool done = false;
    fireAndForget([](composer::ComposerSender* s, bool* d) -> QCoro::Task<> {
      auto sending = s->sendMessage();
      co_await sending;
      *d = true;
    }(sender.get(), &done), QStringLiteral("test"));
    ASSERT_TRUE(spinUntil([&] { return done; }, 10000));
    spinFor(300);
  }
  void makeSender(const QString& chatId) {
    store = std::make_unique<composer::AppControllerComposerStore>(*controller);
    composer::ComposerSendHooks h;
    h.apiText = [this] { return text; };
    h.clearComposerText = [this] { text.clear(); };
    h.hvActiveEncryptAddress = [this] { return address; };
    h.hvSecretModeMarked = [] { return true; };
    h.hvEncryptOutgoing = [this](QString plain, QString to) {
      encrypted << plain + "@" + to;
      return armour(plain);
    };
    h.showSecretModeNotice = [this](composer::SecretSendRefusal) { notices << "refused"; };
    h.showError = [this](const QString& e) { notices << "error " + e; };
    sender = std::make_unique<composer::ComposerSender>(chatId, *store, targets, h);
  }
  void TearDown() override {
    sender.reset();
    store.reset();
    AliceOnDevserver::TearDown();
  }

  QString text, address = QStringLiteral("hv:dana");
  QStringList encrypted, notices;
  composer::ComposerTargets targets;
  std::unique_ptr<composer::AppControllerComposerStore> store;
  std::unique_ptr<composer::ComposerSender> sender;
};

TEST_F(SecretSendDevserver, NoTypedTextLeavesInClearAndNoAddressSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
  ASSERT_TRUE(spinUntil([&] { return !chatIdNamed(kDana).isEmpty(); }));
  const QString chatId = chatIdNamed(kDana);
  makeSender(chatId);

  text = QStringLiteral("first plain words");
  send();
  EXPECT_EQ(encrypted, QStringList{"first plain words@hv:dana"});
  EXPECT_EQ(bodiesWith(QString::fromLatin1(kHvArmorHeader) + "\nlen=17"), QStringList{"SendChatMessage"});
  // The message as the server took it, for the edit below.
  QString sentId;
  ASSERT_TRUE(spinUntil([&] {
    for (const ChatMessage& m : controller->data().messages.chat(chatId).toList())
      if (m->isMe && !m.isLocal() && m->text.endsWith("len=17")) sentId = m->id;
    return !sentId.isEmpty();
  }, 10000));

  targets.shareContact = PelorinContact{.id = QStringLiteral("bob"), .name = QStringLiteral("Bob")};
  text = QStringLiteral("second plain words");
  send();
  targets.editingMessageId = sentId;
  text = QStringLiteral("third plain words");
  send();
  EXPECT_EQ(encrypted.size(), 3);

  // Marked secret, no partner address: nothing goes, the words stay typed.
  address.clear();
  text = QStringLiteral("fourth plain words");
  send();
  EXPECT_EQ(notices, QStringList{"refused"});
  EXPECT_EQ(text, "fourth plain words");

  for (const char* words : {"first plain words", "second plain words", "third plain words", "fourth plain words"}) {
    EXPECT_TRUE(bodiesWith(QString::fromLatin1(words)).isEmpty()) << words;
  }
  EXPECT_FALSE(bodiesWith("len=18").isEmpty()) << "the contact card's comment went armoured";
}

}  // namespace
}  // namespace app::test
