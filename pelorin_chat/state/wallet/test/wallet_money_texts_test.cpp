// Money texts in English and Russian, currency labels and purse colours.

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

#include "pelorin_chat/generated/app_localizations_en.h"
#include "pelorin_chat/generated/app_localizations_ru.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/wallet/wallet_money_texts.h"

namespace app {
namespace {

using vcapp::FxCurrencyType;
using vcapp::OperationDescEx;
using vcapp::OperationDirection;

// Installs the catalogue of one language for code without a screen.
class CatalogueLocale {
 public:
  explicit CatalogueLocale(const AppLocalizations& texts) : _root(std::make_unique<QObject>()) {
    new AppLocalizationsScope(_root.get(), texts);
    setGlobalL10nContext(_root.get());
  }
  // The global context is a raw pointer to _root. The destructor body runs before the members are
  // destroyed, so the pointer is cleared while the object still exists.
  ~CatalogueLocale() { setGlobalL10nContext(nullptr); }

 private:
  std::unique_ptr<QObject> _root;
};

// The Russian catalogue groups thousands with U+00A0. It looks like a plain space in a failure
// message, but compares unequal to one.
const QString kNbsp = QString(QChar(0x00A0));

TEST(WalletMoneyTexts, amountsAndMaskFollowTheCatalogueLocale) {
  struct Case {
    const char* language;
    QString thousands, negative, mask;
  };
  // The mask has a fixed shape, three bullets, the locale's decimal separator and two bullets,
  // whatever the amount. 1234.5 would need four bullets if the digits were counted.
  const QString bullets = QStringLiteral("\u2022\u2022\u2022");
  const QString two = QStringLiteral("\u2022\u2022");
  const Case cases[] = {
      {"en", "1,234.50", "-5.00", bullets + "." + two},
      {"ru", "1" + kNbsp + "234,50", "-5,00", bullets + "," + two},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Built inside the loop so that each catalogue is gone before the next is installed.
    // Reassigning one pointer declared outside would construct the new locale first, and the old
    // one's destructor would then clear the context just set.
    std::unique_ptr<CatalogueLocale> locale =
        QString(c.language) == "en" ? std::make_unique<CatalogueLocale>(AppLocalizationsEn())
                                    : std::make_unique<CatalogueLocale>(AppLocalizationsRu());
    EXPECT_EQ(formatAmount(1234.5), c.thousands);
    EXPECT_EQ(displayAmount(false, 1234.5), c.thousands);
    EXPECT_EQ(hiddenAmountMask(), c.mask);
    EXPECT_EQ(displayAmount(true, 1234.5), c.mask);
    const OperationDescEx out{.amount = 5, .direction = OperationDirection::out};
    EXPECT_EQ(signedOperationAmount(out, false), c.negative);
    // A hidden amount drops the sign too, so the mask does not tell an outgoing operation from an
    // incoming one.
    EXPECT_EQ(signedOperationAmount(out, true), c.mask);
  }
  // Switching back changes both the amount and the mask again.
  CatalogueLocale english{AppLocalizationsEn()};
  EXPECT_EQ(formatAmount(1e6), "1,000,000.00");
}

TEST(WalletMoneyTexts, signFollowsTheDirection) {
  CatalogueLocale english{AppLocalizationsEn()};
  EXPECT_EQ(signedOperationAmount({.amount = 2, .direction = OperationDirection::in}, false), "+2.00");
  EXPECT_EQ(signedOperationAmount({.amount = 2, .direction = OperationDirection::undefined}, false), "2.00");
}

TEST(WalletMoneyTexts, codesReadExactly) {
  EXPECT_EQ(currencyCode(FxCurrencyType::try_), "TRY");
  EXPECT_EQ(currencyCode(FxCurrencyType::unknown), "Unknown");
  // The two conversions are not inverses. try_ prints as "TRY", but "try" reads back as unknown.
  // Reading is also case-sensitive: "mdl" is found and "FXE" is not, although FXE is how a label
  // may show that currency.
  EXPECT_EQ(currencyCode(FxCurrencyType::fxq), "fxq");
  EXPECT_EQ(currencyFromCode(u"mdl"), FxCurrencyType::mdl);
  EXPECT_EQ(currencyFromCode(u"try"), FxCurrencyType::unknown);
  EXPECT_EQ(currencyFromCode(u"FXE"), FxCurrencyType::unknown);
}

TEST(WalletMoneyTexts, labelPrecedence) {
  const WalletCurrencyMap currencies = {
      {FxCurrencyType::fxe, {.type = FxCurrencyType::fxe, .alias = QString("  Euro ")}},
      {FxCurrencyType::fxd, {.type = FxCurrencyType::fxd, .alias = QString("   ")}},
  };
  // fxe has both a purse name and an alias, so it shows which one wins. fxd has just a blank alias
  // and fxr just a blank purse name, so both fall through to the upper-case code.
  const PurseCurrencyNames names = {{FxCurrencyType::fxe, " Purse euro "}, {FxCurrencyType::fxr, "  "}};
  EXPECT_EQ(currencyLabel(FxCurrencyType::fxe, currencies, names), "Purse euro");
  EXPECT_EQ(currencyLabel(FxCurrencyType::fxe, currencies, {}), "Euro");
  // A blank alias and a blank purse name are skipped.
  EXPECT_EQ(currencyLabel(FxCurrencyType::fxd, currencies, names), "FXD");
  EXPECT_EQ(currencyLabel(FxCurrencyType::fxr, currencies, names), "FXR");
  EXPECT_EQ(currencyLabel(FxCurrencyType::unknown, {}, {}), "UNKNOWN");

  // The purse's own name is trimmed and comes before the shared names. When it is blank, the label
  // falls back to the same chain as currencyLabel.
  vcapp::PurseDescExt purse{.currency = FxCurrencyType::fxe, .currencyName = QString(" Mine ")};
  EXPECT_EQ(purseCurrencyLabel(purse, currencies, names), "Mine");
  purse.currencyName = QString(" ");
  EXPECT_EQ(purseCurrencyLabel(purse, currencies, names), "Purse euro");
}

TEST(WalletMoneyTexts, colorFromHex) {
  struct Case {
    std::optional<QString> text;
    std::optional<WalletColor> color;
  };
  // Six digits get an opaque alpha, so 326AFB becomes FF326AFB, while eight digits carry their
  // own. "+12345" and "12 345" are six characters long but must fail, which a number parser that
  // accepts signs or spaces would miss.
  const Case cases[] = {
      {QString("#326AFB"), 0xFF326AFBu},
      {QString("326afb"), 0xFF326AFBu},
      {QString("  80FF0000 "), 0x80FF0000u},
      {QString("##12#3"), 0x00000123u},  // every "#" goes; short texts keep alpha 0
      {QString("xyz"), std::nullopt},
      {QString("#"), std::nullopt},
      {QString("  "), std::nullopt},
      {QString("+12345"), std::nullopt},
      {QString("12 345"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>").toStdString());
    EXPECT_EQ(colorFromHex(c.text), c.color);
  }
  // fxe has the attribute, fxd has an entry without it, and fxr has no entry. The last two must
  // both give no colour instead of a default one.
  const WalletPurseArt art = {{FxCurrencyType::fxe, {{"bg-color", "#010203"}}}, {FxCurrencyType::fxd, {}}};
  EXPECT_EQ(purseBackgroundColor(FxCurrencyType::fxe, art), 0xFF010203u);
  EXPECT_EQ(purseBackgroundColor(FxCurrencyType::fxd, art), std::nullopt);
  EXPECT_EQ(purseBackgroundColor(FxCurrencyType::fxr, art), std::nullopt);
}

}  // namespace
}  // namespace app
