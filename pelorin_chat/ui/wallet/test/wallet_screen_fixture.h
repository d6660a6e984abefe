/*
 * Builds wallet data and answers the wallet's requests from plain lists, so a test sets up its
 * server by assigning members. The answers read those lists at the time of the call, and a read
 * mark or a rejection changes them, so the next fetch shows the effect. A test fills the lists
 * first, then calls beginWallet() to sign in and create the state holder, then openScreen() to put
 * the screen on the page. Taking down starts with the window, because its widgets use the holder.
 */
#pragma once
// The wallet screen's test service: the wallet sheets' fixture with the
// wallet's five requests, read marks, rejections and user look-ups scripted
// over a server state the test edits, and the wallet's state holder over it.
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "legacy/errors/api_error.h"

#include "state/wallet/wallet_notifier.h"
#include "state/wallet/wallet_user_lookup.h"
#include "ui/wallet/wallet_lists.h"
#include "ui/wallet/wallet_screen.h"
#include "wallet_ui_fixture.h"

namespace app::wallet {

using vcapp::FxCurrencyType;
using vcapp::InvoiceDescEx;
using vcapp::OperationDescEx;
using vcapp::OperationDirection;

// The amount is 10 plus the id, so operations with different ids can be told apart by their
// amounts: id 1 gives 11. An empty FXID or description leaves the field as it was constructed, but
// a blank one such as "  " is stored.
inline OperationDescEx walletOperation(qint64 id, const QDateTime& created, OperationDirection direction,
                                       bool unread = false, QString fxid = {}, QString desc = {}) {
  OperationDescEx op;
  op.id = id;
  op.currency = FxCurrencyType::fxe;
  op.amount = 10 + id;
  op.unread = unread;
  op.direction = direction;
  op.created = ApiDateTime::fromQDateTime(created.toUTC());
  if (!fxid.isEmpty()) op.fxidDest = fxid;
  if (!desc.isEmpty()) op.desc = desc;
  return op;
}

inline InvoiceDescEx walletInvoice(qint64 id, double amount, QString fxid = QStringLiteral("100-200-300")) {
  InvoiceDescEx inv;
  inv.id = id;
  inv.amount = amount;
  inv.currency = FxCurrencyType::fxe;
  inv.direction = vcapp::InvoiceDirection::in;
  inv.destFXID = fxid;
  inv.desc = QStringLiteral("Dinner");
  inv.created = ApiDateTime::fromQDateTime(QDateTime::currentDateTimeUtc());
  return inv;
}

inline vcapp::PurseDescExt walletPurse(FxCurrencyType currency, double amount, QString number) {
  vcapp::PurseDescExt purse;
  purse.currency = currency;
  purse.amount = amount;
  purse.number = number;
  return purse;
}

class WalletScreens : public WalletSheets {
 protected:
  WalletScreens() {
    // The answers capture the fixture and not copies of its lists, so a test can change purses or
    // pursesFail between two requests.
    api.getPursesExtOp.answer = [this] {
      if (pursesFail) throw BusinessApiError(61, QStringLiteral("purses are closed"));
      return vcapp::GetPursesExtResponse{.purses = purses};
    };
    api.getCurrencyListOp.answer = [this] { return vcapp::GetCurrencyListResponse{.items = currencies}; };
    api.getPurseViewUiListOp.answer = [this] { return vcapp::GetPurseViewUiListResponse{.list = art}; };
    // The id is ignored: the whole list comes back each time, so a test about paging has to choose
    // matching ids itself.
    api.getOperationListAfterIdOp.answer = [this](const qint64&) {
      return vcapp::GetOperationListAfterIdResponse{.operations = operations};
    };
    api.getOperationListBeforeIdOp.answer = [this](const qint64&) {
      return vcapp::GetOperationListBeforeIdResponse{.operations = older};
    };
    api.getUnpaidInvoiceListOp.answer = [this] { return vcapp::GetUnpaidInvoiceListResponse{.invoices = invoices}; };
    api.markOperationAsReadOp.answer = [this](const qint64& id) {
      // An id that isn't in the list changes nothing and is still answered as a success.
      for (OperationDescEx& op : operations) {
        if (op.id == id) op.unread = false;
      }
      return vcapp::MarkOperationAsReadResponse{};
    };
    api.rejectInvoiceOp.answer = [this](const qint64& id) {
      invoices.removeIf([id](const InvoiceDescEx& inv) { return inv.id == id; });
      return vcapp::RejectInvoiceResponse{};
    };
    // By default nobody is found; a test that needs names puts in its own answer.
    api.findUserOp.answer = [](const QString&) { return vcapp::FindUserResponse{}; };
  }
  ~WalletScreens() override {
    // The order matters. The widgets go first, since they use the holder, and settle() lets work
    // still pending finish. The shared context is then cleared before the objects it points to are
    // freed, and the process-wide caches are emptied last so that the next test starts without
    // this one's data.
    window.reset();
    settle();
    walletUiContext() = WalletUiContext{};
    users.reset();
    provider.reset();
    walletProcessCaches() = WalletProcessCaches{};
  }
  // Signs in and installs the wallet's state holder over the scripted server.
  kit::Navigator* beginWallet(kit::Brightness brightness = kit::Brightness::light, bool balanceHidden = false,
                              QSize size = QSize(420, 760)) {
    kit::Navigator* nav = begin(brightness, balanceHidden);
    window->resize(size);
    nav->resize(size);
    // A new holder for each controller: it watches that controller's signed-in flag.
    if (!provider || providerFor != controller.get()) {
      providerFor = controller.get();
      // The old holder goes before the caches are emptied, and only then is the new one built, so
      // it can't start from the earlier one's data.
      provider.reset();
      walletProcessCaches() = WalletProcessCaches{};
      provider = std::make_unique<WalletProvider>(WalletDependencies{
          .api = &api, .preferences = prefs.get(), .clock = clock.get(), .signedIn = &controller->signedInFlag()});
      users = std::make_unique<WalletUserByFxidProvider>(api, *clock);
    }
    walletUiContext().wallet = provider.get();
    walletUiContext().users = users.get();
    return nav;
  }
  // The wallet tab alone on the window's page.
  WalletScreen* openScreen(kit::Navigator* nav, WalletScreen::Options options = {}) {
    QWidget* page = nav->current()->view();
    auto* screen = new WalletScreen(std::move(options), page);
    // Sized by hand to fill the page. The settle() below means that requests are answered on
    // return, unless the test holds one.
    screen->setGeometry(page->rect());
    screen->show();
    settle();
    return screen;
  }
  template <class T = QWidget>
  T* find(const QString& name) const {
    return window ? window->findChild<T*>(name) : nullptr;
  }
  static void click(QWidget* widget, QPoint at = {}) {
    // A null point stands for the centre, and QPoint(0, 0) is null too, so that corner can't be
    // asked for.
    if (at.isNull()) at = widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  }

  // Together with the currency below, this gives the card text "1,230.40 EUR" that the tests
  // expect.
  QList<vcapp::PurseDescExt> purses = {walletPurse(FxCurrencyType::fxe, 1230.4, "E10010001")};
  QList<vcapp::CurrencyDesc> currencies = {{.type = FxCurrencyType::fxe, .name = QString("Euro"), .alias = QString("EUR")}};
  QList<vcapp::PurseViewUi> art;
  QList<OperationDescEx> operations;
  QList<OperationDescEx> older;
  QList<InvoiceDescEx> invoices;
  bool pursesFail = false;
  std::unique_ptr<WalletProvider> provider;
  // Does not own the controller; it is kept only to notice that another one has taken its place.
  const AppController* providerFor = nullptr;
  std::unique_ptr<WalletUserByFxidProvider> users;
};

}  // namespace app::wallet
