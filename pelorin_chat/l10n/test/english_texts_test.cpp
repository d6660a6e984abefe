// The English texts as the application reads them: typographic characters,
// arguments in order, whole numbers, plural forms and the special forms.

#include <gtest/gtest.h>

#include "pelorin_chat/generated/app_localizations_en.h"
#include "pelorin_chat/l10n/app_localizations.h"

using app::AppLocalizationsEn;
using app::l10n_detail::PluralCategory;

namespace {

// The tests read the generated English class through this one shared constant and compare whole
// strings, so a changed character, space or line feed fails them. Literals with characters outside
// ASCII go through QString::fromUtf8. The PluralChoiceTest cases go one level lower, to chooseForm
// and pluralCategory, and need no language class. The web hosts are state outside this object: the
// invitation test sets them and leaves "localhost" behind for whatever runs later in the process.
const AppLocalizationsEn en;

TEST(EnglishTextsTest, PlainTextsKeepTheirCharacters) {
  EXPECT_EQ(en.localeName(), "en");
  EXPECT_EQ(en.cancel(), "Cancel");
  EXPECT_EQ(en.loggingIn(), "Logging in...");  // three dots, not the ellipsis
  // Two accessors must give the same wording, so they are compared with one another and a
  // rewording of both needs no change here.
  EXPECT_EQ(en.noInternetTitle(), en.noInternetBanner());
  EXPECT_EQ(en.unreadFilterMode(), QString::fromUtf8("Show «New» filter"));
  EXPECT_EQ(en.passkeyErrorNoCredential(),
            QString::fromUtf8("There is no Pelorin Chat passkey on this device. Sign in another way, then create a "
                              "passkey: Settings → Security."));
  EXPECT_EQ(en.facePasswordNewAccountWarning(),
            "It will be empty, without your chats and contacts.\n\nThe old account will not be deleted: if you "
            "remember the password, you can sign in to it again.");
  EXPECT_EQ(en.systemOutgoingCallBusy(), QString::fromUtf8("Outgoing call · Busy"));
}

TEST(EnglishTextsTest, ArgumentsStandAtTheirPlaces) {
  EXPECT_EQ(en.trayUpdateTo("1.3.0"), QString::fromUtf8("Update to 1.3.0…"));
  // The ending must be the single character U+2026, unlike the three separate dots of loggingIn().
  EXPECT_TRUE(en.trayUpdateTo("2").endsWith(QChar(0x2026)));
  EXPECT_EQ(en.loginAgreementFull(en.termsOfUse(), en.privacyPolicy()),
            "By logging in, you agree to our Terms of Use and Privacy Policy");
  EXPECT_EQ(en.lastActivityOnDate("12 May", "10:15"), "was on 12 May at 10:15");
  EXPECT_EQ(en.systemMessagePinned("Ann", "Lunch"), "Ann pinned \"Lunch\"");
  EXPECT_EQ(en.spellRevertAutocorrect("teh"), QString::fromUtf8("Revert “teh”"));
  // The labels quoted in the instruction come from their own accessors, so the test also fails
  // when a button or section is renamed without this expectation being updated.
  EXPECT_EQ(en.facePasswordResetHowStep2(en.settings(), en.security(), en.facePasswordSectionTitle(),
                                         en.facePasswordChangeAction(), en.facePasswordForgotLink()),
            QString::fromUtf8("Open “Settings”, then “Security”, and under “Face sign-in password” choose “Change "
                              "password”. In the form that opens, tap “Forgot?”."));
  // The duration is itself a finished text: nMinutes(5) is formatted first and its result goes in
  // as the argument.
  EXPECT_EQ(en.facePasswordRetryIn(en.nMinutes(5)), "Try again in 5 min.");
  EXPECT_EQ(en.facePasswordRetryIn(en.nHours(2)), "Try again in 2 h.");
  // A text argument is inserted unchanged, braces and all.
  EXPECT_EQ(en.sentTo("{address}"), "Sent to {address}");
}

TEST(EnglishTextsTest, WholeNumbersArePlainDigits) {
  // No digit grouping is applied: 1234567 does not become "1,234,567". A negative code keeps a
  // plain minus sign.
  EXPECT_EQ(en.apiErrorCode(1234567), "Error: code 1234567");
  EXPECT_EQ(en.apiErrorCode(-3), "Error: code -3");
  EXPECT_EQ(en.groupOnlineCount(3, 10), "3 of 10 online");
  EXPECT_EQ(en.chatTypingByManyWithCount("Ann", 2), QString::fromUtf8("Ann and 2 more are typing…"));
  EXPECT_EQ(en.homeTabsSummary(4, 5), "4 / 5");
  EXPECT_EQ(en.syncMessagesProgress(120, 4000), "120 of 4000");
}

TEST(EnglishTextsTest, PluralFormsFollowTheCount) {
  // In English 1 alone takes the singular. The 21 row guards against a rule that looks at the last
  // digit, as the Russian one does.
  const std::pair<int, const char*> attempts[] = {
      {0, "0 attempts"}, {1, "1 attempt"}, {2, "2 attempts"}, {10, "10 attempts"}, {21, "21 attempts"}};
  for (const auto& [count, text] : attempts) EXPECT_EQ(en.pinWipeAttempts(count), text) << count;

  // The second argument, the number of chats, chooses the form, while the first is just inserted.
  // With (1, 0) the message count of 1 must not bring in the singular: the text is "1 in 0 chats".
  EXPECT_EQ(en.syncMessagesRemovedInChats(5, 1), "5 in 1 chat");
  EXPECT_EQ(en.syncMessagesRemovedInChats(5, 3), "5 in 3 chats");
  EXPECT_EQ(en.syncMessagesRemovedInChats(1, 0), "1 in 0 chats");
  EXPECT_EQ(en.syncMessagesRemovedInChats(5, 21), "5 in 21 chats");
}

TEST(EnglishTextsTest, UnusedArgumentsLeaveTheTextAlone) {
  // The two trailing line feeds belong to the text and remain even though the argument is not
  // shown.
  EXPECT_EQ(en.qrLoginConfirmMessage(""), "Allow sign-in to your account?\n\n");
  EXPECT_EQ(en.qrLoginConfirmMessage("anything"), en.qrLoginConfirmMessage(""));
  // The limit of 10000 is written into the text itself, so passing 1 must not change it.
  EXPECT_TRUE(en.messageTooLongBody(1).contains("10000"));
  EXPECT_EQ(en.messageTooLongBody(1), en.messageTooLongBody(10000));
  EXPECT_EQ(en.minLengthError(7), "Minimum 2 characters");
  EXPECT_EQ(en.qrLoginInstruction("Other"), "Scan this code in the Pelorin Chat app");
  // The icon's place is the object replacement character; callers split there.
  const QString line = en.hvPairedTryLine1(QString(QChar(0xFFFC)));
  // The split gives exactly two parts. The spaces beside the icon stay inside them, so joining the
  // parts around an icon needs no extra spacing.
  EXPECT_EQ(line.split(QChar(0xFFFC)), QStringList({"Secret mode is toggled with the ", " icon at the top of the chat."}));
}

TEST(EnglishTextsTest, InvitationsEndInTheConfiguredDownloadPages) {
  // The shared object was built before this call, yet its texts must contain these hosts, so the
  // hosts are read when a text is formatted and not when the object is made.
  app::setL10nWebHosts("site.example", "companion.example");
  EXPECT_EQ(en.appInvitePartnerText(),
            "I suggest installing the app so we can chat more comfortably and always stay in touch: "
            "https://site.example/en/downloads");
  EXPECT_EQ(en.hvInvitePartnerText(),
            "I suggest we switch to secret mode: messages are end-to-end encrypted with the Hushvane app.\n\n"
            "To do this, install it and link it with Pelorin Chat: https://companion.example/download");
  // A second call replaces the earlier hosts. The colon and space in the expected ending prove
  // that nothing stands between the sentence and the address.
  app::setL10nWebHosts("localhost", "localhost");
  EXPECT_TRUE(en.appInvitePartnerText().endsWith(": https://localhost/en/downloads"));
}

TEST(PluralChoiceTest, ExactCountsAndCategoriesPickTheForms) {
  using C = PluralCategory;
  // Packs categories into a bit set, with the bit position given by the enumerator's numeric
  // value: {one, other} becomes (1u << one) | (1u << other). chooseForm expects the forms that a
  // text offers in this shape.
  const auto bits = [](std::initializer_list<C> categories) {
    unsigned set = 0;
    for (C c : categories) set |= 1u << unsigned(c);
    return set;
  };
  // These sets stand for texts with different forms on offer. Each of them contains other, the
  // form that the choice falls back to.
  const unsigned oneOther = bits({C::one, C::other});
  const unsigned arabic = bits({C::one, C::two, C::few, C::many, C::other});
  const unsigned fewOther = bits({C::few, C::other});
  const unsigned otherOnly = bits({C::other});
  struct Case {
    int count;
    // The category is given separately from the count, so pairs can be tried that a language's own
    // rules may not produce, such as 1 with other.
    C category;
    unsigned available;
    C expected;
  };
  const Case cases[] = {
      {1, C::other, oneOther, C::one},     // exactly 1 takes the one form even outside its category
      {1, C::one, otherOnly, C::other},    // a text without a one form
      {2, C::other, arabic, C::two},       // exactly 2 takes the two form where there is one
      {2, C::two, fewOther, C::few},       // two falls back to few
      {2, C::two, oneOther, C::other},
      {21, C::one, oneOther, C::one},      // by category
      {3, C::few, arabic, C::few},
      {3, C::few, oneOther, C::other},     // a missing form means other
      {11, C::many, arabic, C::many},
      {0, C::zero, arabic, C::other},      // zero takes other
      {100, C::other, arabic, C::other},
  };
  for (const Case& c : cases) {
    // An exact 1 or 2 is tried before the category. For count 2 with {few, other} there is no two
    // form, so few is taken; with {one, other} both are missing and other remains. For count 3 the
    // category few counts directly, and without a few form the result is other.
    EXPECT_EQ(app::l10n_detail::chooseForm(c.count, c.category, c.available), c.expected) << c.count;
  }
}

TEST(PluralChoiceTest, CategoriesComeFromTheLanguageRules) {
  using C = PluralCategory;
  // These rows check the category alone, before any regard to the forms a text has. Russian 21
  // ends in 1 but not in 11, so it is one, while 0 is many. Arabic 11 is many but 100 is other.
  // French and Portuguese count 0 as one, where English gives other.
  const struct {
    const char16_t* code;
    int count;
    C expected;
  } cases[] = {
      {u"en", 1, C::one},  {u"en", 0, C::other}, {u"ru", 21, C::one},  {u"ru", 3, C::few},    {u"ru", 0, C::many},
      {u"ar", 0, C::zero}, {u"ar", 2, C::two},   {u"ar", 11, C::many}, {u"ar", 100, C::other}, {u"fr", 0, C::one},
      {u"pt", 0, C::one},  {u"tr", 1, C::one},   {u"fa", 5, C::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::l10n_detail::pluralCategory(c.code, c.count), c.expected)
        << QString::fromUtf16(c.code).toStdString() << " " << c.count;
  }
}

}  // namespace
