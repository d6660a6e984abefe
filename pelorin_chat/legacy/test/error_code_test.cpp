/*
 * Tests the error codes, their texts, the choice of language and the text forms of the error
 * classes. Codes map to enum members and, separately, to dictionary texts, and a text depends on
 * the language. That language comes from the LocalizationProvider in the registry when the caller
 * names none. The test that registers a provider therefore empties the registry before and after
 * its checks.
 */
#include <gtest/gtest.h>

#include "errors/api_error.h"
#include "errors/fxk_api_error_code.h"
#include "localization/localization_provider.h"
#include "registry_access.h"

namespace app {
namespace {

// 202 and 218 lie in the gap between the members 201 and 219, and 250 has a dictionary text but no
// member. Such codes give an empty result instead of a nearby member.
TEST(FxkApiErrorCode, MembersAndCodes) {
  struct Case {
    int code;
    std::optional<FxkApiErrorCode> member;
  };
  const Case cases[] = {
      {0, FxkApiErrorCode::succeeded},
      {3, FxkApiErrorCode::sessionExpired},
      {117, FxkApiErrorCode::passedAuthHashIsWrongOrExpired},
      {201, FxkApiErrorCode::toPerformActionYouHaveToProvideVideoId},
      {219, FxkApiErrorCode::unregisteredDeviceError},
      {202, std::nullopt},
      {218, std::nullopt},
      {250, std::nullopt},
      {-1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fxkFromErrorCode(c.code), c.member) << c.code;
  EXPECT_EQ(fxkCode(FxkApiErrorCode::unregisteredDeviceError), 219);
  EXPECT_EQ(fxkName(FxkApiErrorCode::invalidAccountEmailOrPasswordOrAuthHash), "invalidAccountEmailOrPasswordOrAuthHash");
  // Every member's code leads back to it.
  for (int p = 0; p < kFxkApiErrorCodeCount; ++p) {
    // p is the position of the member, not its code, so the enumerators must run from 0 without
    // gaps up to the count.
    const auto member = static_cast<FxkApiErrorCode>(p);
    EXPECT_EQ(fxkFromErrorCode(fxkCode(member)), member) << p;
  }
}

// Turkish has no table of its own here and falls back to the English text. Code 0 has no
// dictionary entry, so succeeded gets the general text with its number in both languages. Code 117
// shares the text of code 9.
TEST(FxkApiErrorCode, TextTables) {
  EXPECT_EQ(fxkToString(FxkApiErrorCode::sessionExpired, Language::russian), "Указанная сессия истекла");
  EXPECT_EQ(fxkToString(FxkApiErrorCode::sessionExpired, Language::turkish), "Specified session has expired");
  EXPECT_EQ(fxkToString(FxkApiErrorCode::succeeded, Language::english), "Florinex error no. 0!");
  EXPECT_EQ(fxkToString(FxkApiErrorCode::succeeded, Language::russian), "Florinex error no. 0!");
  EXPECT_EQ(*fxkDictionaryText(Language::english, 117), *fxkDictionaryText(Language::english, 9));
  EXPECT_EQ(*fxkDictionaryText(Language::russian, 117), *fxkDictionaryText(Language::russian, 9));
  EXPECT_TRUE(fxkDictionaryText(Language::english, 9)->startsWith("The authorization data"));
  EXPECT_TRUE(fxkDictionaryText(Language::english, 1)->contains("\n\nRepeat attempt later."));
  EXPECT_EQ(*fxkDictionaryText(Language::russian, 10), "Неверный логин или пароль!");

  // One entry for each code 1 to 250 in both tables, none outside.
  EXPECT_FALSE(fxkDictionaryText(Language::english, 0));
  EXPECT_FALSE(fxkDictionaryText(Language::russian, 251));
  QList<int> sameAsRussian;
  for (int code = 1; code <= 250; ++code) {
    const auto en = fxkDictionaryText(Language::english, code);
    const auto ru = fxkDictionaryText(Language::russian, code);
    // Stops the test at a missing entry, since the comparison below dereferences both texts.
    ASSERT_TRUE(en && ru && !en->isEmpty() && !ru->isEmpty()) << code;
    if (*en == *ru) sameAsRussian << code;
  }
  // The 32 codes whose Russian entry equals the English one, in ascending order like the list
  // collected above. Translating one of them means taking its code out here.
  QList<int> expected = {169, 204};
  for (int c = 208; c <= 219; ++c) expected << c;
  expected << 221 << 224 << 227 << 228 << 234 << 235 << 236;
  for (int c = 239; c <= 246; ++c) expected << c;
  expected << 248 << 249 << 250;
  EXPECT_EQ(sameAsRussian, expected);
}

// Codes match exactly: upper case (RU), a region suffix (pt-BR) and a missing code all end at
// English, LCID 1033.
TEST(Language, LocaleCodesAndLcids) {
  struct Case {
    std::optional<QString> code;
    Language language;
    int lcid;
  };
  const Case cases[] = {
      {"pt", Language::portuguese, 2070}, {"ru", Language::russian, 1049}, {"tr", Language::turkish, 1055},
      {"es", Language::spanish, 1034},    {"fr", Language::french, 1036},  {"fa", Language::persian, 1065},
      {"ar", Language::arabic, 1025},     {"bn", Language::bengali, 1093}, {"en", Language::english, 1033},
      {"RU", Language::english, 1033},    {"pt-BR", Language::english, 1033}, {std::nullopt, Language::english, 1033},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(languageFromLocaleCode(c.code), c.language) << c.code.value_or("none").toStdString();
    EXPECT_EQ(lcid(languageFromLocaleCode(c.code)), c.lcid);
  }
}

TEST(Language, ProviderFollowsTheChosenCodeThenThePlatform) {
  QString platform = "fa";
  // The callback refers to the local string, so later changes to platform reach the provider
  // without registering it again.
  auto provider = std::make_shared<LocalizationProviderStub>([&platform] { return platform; });
  registry::reset();
  registry::put<LocalizationProvider>(provider);
  EXPECT_EQ(currentUiLanguage(), Language::persian);
  EXPECT_EQ(lcid(currentUiLanguage()), 1065);
  provider->languageCode = "ru";
  // This overload takes no language and uses the current one; the chosen ru goes before the
  // platform's fa.
  EXPECT_EQ(fxkToString(FxkApiErrorCode::sessionNotFound), "Указанная сессия не найдена");
  provider->languageCode.reset();
  platform = "de";  // read anew at every call
  EXPECT_EQ(currentUiLanguage(), Language::english);
  registry::reset();
  // With no provider registered, the language is English.
  EXPECT_EQ(currentUiLanguage(), Language::english);
}

// toString() includes the error number, while the message meant for display is the bare server
// text. A system error created without a type does not count as a network failure.
TEST(ApiError, TextFormsAndMessages) {
  const BusinessApiError business = ApiError::createBusinessError(20, "Not found");
  EXPECT_EQ(business.toString(), "Api error no. 20 -> Not found");
  EXPECT_FALSE(business.response());

  const SystemApiError offline = ApiError::createSystemError("No Internet Connection!", SystemErrorType::noInternetConnection);
  const SystemApiError bad = ApiError::createSystemError("Bad Response!");
  EXPECT_TRUE(offline.isNetworkFailure());
  EXPECT_TRUE(SystemApiError("Connection Error!", SystemErrorType::connectionError).isNetworkFailure());
  EXPECT_FALSE(bad.isNetworkFailure());
  EXPECT_EQ(toString(SystemErrorType::connectionTimeout), "SystemErrorType.connectionTimeout");

  EXPECT_EQ(getApiErrorMessageFromException(business), "Not found");
  EXPECT_EQ(getApiErrorMessageFromException(offline), "No Internet Connection!");
  // Without a text of its own the error is described by its code, with null for a missing code; a
  // given text, as in Gone, replaces that description entirely.
  EXPECT_EQ(getApiErrorMessageFromException(ActivationError(std::nullopt, 11)),
            "ActivationError: activation required (code=11)");
  EXPECT_EQ(getApiErrorMessageFromException(ActivationError()), "ActivationError: activation required (code=null)");
  EXPECT_EQ(getApiErrorMessageFromException(ActivationError(QString("Gone"), 9)), "Gone");
  EXPECT_EQ(getApiErrorMessageFromException(KeychainLockedError("no secret")), "KeychainLockedError: no secret");
  // An exception from outside the API classes, passed as an exception_ptr, gives its what() text.
  EXPECT_EQ(getApiErrorMessageFromException(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
}

}  // namespace
}  // namespace app
