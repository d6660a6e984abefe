// The top-up menu, the voucher sheet and the crypto sheet offscreen: four
// tiles always, the voucher trimmed and blank fields refused, one crypto
// entry without tabs, three tabs switching address, QR code and minimum
// together, an empty list closing with one error sheet, the warning's
// button only with a URL and opening only https, and screenshots.
#include <QLabel>
#include <QTabBar>
#include <QTest>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/sheet_parts.h"
#include "ui/people/qr_code.h"
#include "ui/wallet/top_up_menu.h"
#include "ui/wallet/wallet_ui_context.h"
#include "wallet_ui_fixture.h"

namespace app::wallet {
namespace {


// Without a url the warning is plain text, the case in which the sheet must not offer a button.
vcapp::WarningItem warningItem(const QString& text, std::optional<QString> url = std::nullopt) {
  vcapp::WarningItem w;
  w.text = text;
  w.url = url;
  return w;
}

vcapp::CryptoPurseTopupInfo entry(const QString& name, std::optional<QString> address, double minimum) {
  vcapp::CryptoPurseTopupInfo info;
  info.name = name;
  info.address = address;
  info.minAmount = minimum;
  return info;
}

class TopUp : public WalletSheets {
 protected:
  // The list is captured by value because the answer is called later, when the sheet loads its
  // entries. The answer has to be set before the sheet is shown.
  CryptoPurseTopupSheet* openCrypto(QList<vcapp::CryptoPurseTopupInfo> list, kit::Brightness b = kit::Brightness::light) {
    api.cryptoOp.answer = [list](vcapp::FxCurrencyType) { return vcapp::GetCryptoPurseTopupInfoListResponse{.list = list}; };
    kit::Navigator* nav = begin(b);
    fireAndForget(showCryptoPurseTopupSheet(nav, QStringLiteral("USDT"), option("USDT", 0, true).purse), QStringLiteral("test"));
    CryptoPurseTopupSheet* sheet = nullptr;
    // Finding the sheet is not enough: its tabs, address and minimum depend on the answer, so the
    // wait lasts until loading has ended.
    EXPECT_TRUE(settleUntil([&] { return (sheet = window->findChild<CryptoPurseTopupSheet*>()) && !sheet->loading(); }));
    pump();
    return sheet;
  }
  // A text may sit in either of two label classes, so both are tried. A missing label gives an
  // empty string, which fails any comparison with a real address.
  QString textOf(QWidget* sheet, const QString& name) const {
    if (auto* label = sheet->findChild<QLabel*>(name)) return label->text();
    if (auto* styled = sheet->findChild<kit::StyledLabel*>(name)) return styled->text();
    return QString();
  }
};

TEST(OpenableWarningUrl, OnlyHttpsAddresses) {
  EXPECT_TRUE(openableWarningUrl(QStringLiteral(" https://pelorin.example/help/crypto ")));
  for (const char* text : {"http://pelorin.example/help", "javascript:alert(1)", "file:///etc/passwd", "ftp://x.example/a",
                           "", "pelorin.example/help", "https://"}) {
    EXPECT_FALSE(openableWarningUrl(QString::fromLatin1(text))) << text;
  }
}

TEST_F(TopUp, TheMenuAlwaysHasFourTiles) {
  kit::Navigator* nav = begin();
  // The purse is empty, and the menu must still show all its tiles.
  fireAndForget(showWalletTopUpMenu(nav, QStringLiteral("FXZ"), option("FXZ", 0, false).purse), QStringLiteral("test"));
  QList<kit::AppBottomSheetTileItem*> tiles;
  ASSERT_TRUE(settleUntil([&] {
    tiles = window->findChildren<kit::AppBottomSheetTileItem*>(QStringLiteral("WalletTopUpTile"));
    return tiles.size() == 4;
  }));
  EXPECT_EQ(tiles[1]->text(), QStringLiteral("Redeem code"));
  EXPECT_EQ(tiles[3]->text(), QStringLiteral("By USDT transfer"));
  shot(QStringLiteral("top_up_menu_light"));
  QTest::mouseClick(tiles[1], Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] { return window->findChild<RedeemCodeSheet*>() != nullptr; }));
}

TEST_F(TopUp, TheVoucherIsTrimmedAndBlankFieldsAreRefused) {
  api.topupOp.answer = [](const QString&, const QString&) { return vcapp::TopupPurseViaKestalResponse{}; };
  kit::Navigator* nav = begin();
  fireAndForget(showRedeemCodeSheet(nav), QStringLiteral("test"));
  RedeemCodeSheet* sheet = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (sheet = window->findChild<RedeemCodeSheet*>()) != nullptr; }));
  pump();
  // Blanks in one field and nothing in the other must be treated alike: both get the
  // required-field error and no request is sent.
  QTest::keyClicks(sheet->codeField()->lineEdit(), QStringLiteral("   "));
  fireAndForget(sheet->form()->submit(), QStringLiteral("test/submit"));
  settle();
  EXPECT_EQ(sheet->form()->storedError(0), QStringLiteral("Fill in this field"));
  EXPECT_EQ(sheet->form()->storedError(1), QStringLiteral("Fill in this field"));
  EXPECT_TRUE(api.topupOp.calls.empty());
  QTest::keyClicks(sheet->numberField()->lineEdit(), QStringLiteral(" 4000-0000-0001 "));
  // Nothing has cleared the code field, so the three blanks from the first attempt are still
  // around the new text. The request must nevertheless carry just "7351".
  QTest::keyClicks(sheet->codeField()->lineEdit(), QStringLiteral("7351 "));
  shot(QStringLiteral("voucher_sheet_light"));
  fireAndForget(sheet->form()->submit(), QStringLiteral("test/submit"));
  // The sheet closes by itself after the successful answer, so its absence shows that the submit
  // has run through.
  ASSERT_TRUE(settleUntil([&] { return !window->findChild<RedeemCodeSheet*>(); }));
  ASSERT_EQ(api.topupOp.calls.size(), 1u);
  EXPECT_EQ(std::get<0>(api.topupOp.calls[0]), QStringLiteral("4000-0000-0001"));
  EXPECT_EQ(std::get<1>(api.topupOp.calls[0]), QStringLiteral("7351"));
}

TEST_F(TopUp, OneCryptoEntryShowsNoTabsAndAWarningWithoutUrlNoButton) {
  // With no address there is nothing to copy or encode, so the copy button is missing and the QR
  // image is null, while the minimum and the address warning still appear.
  vcapp::CryptoPurseTopupInfo only = entry("TRC-20", std::nullopt, 10);
  only.warning = warningItem(QStringLiteral("Read before sending"));
  only.addressWarning = warningItem(QStringLiteral("Send USDT only"));
  CryptoPurseTopupSheet* sheet = openCrypto({only});
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->tabs());
  EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("crypto_copy")));
  EXPECT_TRUE(sheet->shownQrCode().isNull());
  EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("crypto_address_warning")));
  EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("crypto_minimum")));
  EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("crypto_warning_action")));
}

TEST_F(TopUp, ThreeTabsSwitchAddressQrCodeMinimumAndAction) {
  vcapp::CryptoPurseTopupInfo a = entry("TRC-20", QStringLiteral("TQ1aaaa"), 10);
  a.warning = warningItem(QStringLiteral("Help"), QStringLiteral("https://pelorin.example/help/crypto"));
  vcapp::CryptoPurseTopupInfo b = entry("ERC-20", QStringLiteral("0xbbbb"), 20);
  // This address is plain http. The button is still expected, but a click on it must open nothing,
  // which separates showing the action from allowing it.
  b.warning = warningItem(QStringLiteral("Help"), QStringLiteral("http://pelorin.example/help"));
  vcapp::CryptoPurseTopupInfo c = entry("BEP-20", QStringLiteral("0xcccc"), 30);
  CryptoPurseTopupSheet* sheet = openCrypto({a, b, c});
  ASSERT_TRUE(sheet && sheet->tabs());
  EXPECT_EQ(sheet->tabs()->count(), 3);
  shot(QStringLiteral("crypto_sheet_light"));
  const QStringList addresses{"TQ1aaaa", "0xbbbb", "0xcccc"};
  for (int i = 0; i < 3; ++i) {
    // On the first pass index 0 is set on a newly opened sheet, so the loop covers the first entry
    // as well as both switches.
    sheet->tabs()->setCurrentIndex(i);
    pump(50);
    EXPECT_EQ(textOf(sheet->entryView(), QStringLiteral("crypto_address")), addresses[i]);
    // Decoding the image proves that the code really contains the address of the current tab; a
    // picture left over from the tab before would fail here.
    EXPECT_EQ(people::decodeQrImage(sheet->shownQrCode()), addresses[i]);
    EXPECT_TRUE(sheet->entryView()->findChild<kit::StyledLabel*>(QStringLiteral("crypto_minimum")));
    auto* action = sheet->entryView()->findChild<kit::PrimaryButton*>(QStringLiteral("crypto_warning_action"));
    // The first two entries have a warning with a url and the third has no warning at all, so the
    // button must disappear on the last tab.
    EXPECT_EQ(action != nullptr, i < 2);
    if (action) QTest::mouseClick(action, Qt::LeftButton);
  }
  // Only the https address went to the browser.
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://pelorin.example/help/crypto")});
}

TEST_F(TopUp, AnEmptyListClosesWithOneErrorSheet) {
  api.cryptoOp.answer = [](vcapp::FxCurrencyType) { return vcapp::GetCryptoPurseTopupInfoListResponse{}; };
  kit::Navigator* nav = begin();
  fireAndForget(showCryptoPurseTopupSheet(nav, QStringLiteral("USDT"), option("USDT", 0, true).purse), QStringLiteral("test"));
  // Both conditions must hold together: the crypto sheet is gone and the icon of the error sheet
  // is there. Either alone could be true too early.
  const bool closed = settleUntil([&] {
    return !window->findChild<CryptoPurseTopupSheet*>() && window->findChild<kit::AppBottomSheetInfoIcon*>();
  });
  ASSERT_TRUE(closed);
  // A second error sheet might arrive a little later, so the test lets time pass before it counts.
  pump(300);
  int shown = 0;
  // Each comparison adds 1 or 0, so the sum is the number of labels with this text. Two error
  // sheets would give 2 and fail.
  for (auto* label : window->findChildren<kit::StyledLabel*>()) shown += label->text() == QStringLiteral("An unexpected error occurred");
  EXPECT_EQ(shown, 1);
}

TEST_F(TopUp, Screenshots) {
  for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    const QString suffix = b == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    vcapp::CryptoPurseTopupInfo a = entry("TRC-20", QStringLiteral("TQ1a9sd8f7g6h5j4k3l2"), 10);
    a.addressWarning = warningItem(QStringLiteral("Send only USDT on TRC-20 to this address."));
    a.warning = warningItem(QStringLiteral("How to send"), QStringLiteral("https://pelorin.example/help/crypto"));
    // Two entries are used so that the picture includes the tabs, which a single entry would not
    // show.
    ASSERT_TRUE(openCrypto({a, entry("ERC-20", QStringLiteral("0xbbbb"), 20)}, b));
    shot(QStringLiteral("crypto_sheet") + suffix);
    kit::Navigator* nav = begin(b);
    fireAndForget(showRedeemCodeSheet(nav), QStringLiteral("test"));
    ASSERT_TRUE(settleUntil([&] { return window->findChild<RedeemCodeSheet*>() != nullptr; }));
    shot(QStringLiteral("voucher_sheet") + suffix);
    nav = begin(b);
    fireAndForget(showWalletTopUpMenu(nav, QStringLiteral("FXE"), option("FXE", 0, true).purse), QStringLiteral("test"));
    // The count takes in every tile of the window, whatever its object name, so the picture is
    // taken only once all four exist.
    ASSERT_TRUE(settleUntil([&] { return window->findChildren<kit::AppBottomSheetTileItem*>().size() == 4; }));
    shot(QStringLiteral("top_up_menu") + suffix);
  }
}

}  // namespace
}  // namespace app::wallet
