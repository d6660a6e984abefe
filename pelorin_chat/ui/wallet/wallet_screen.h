#pragma once
// The wallet tab: the app bar (hide or show balances, scan a calling card,
// the main menu), then by the wallet state's form a progress box, the
// failure view with Retry, or the content: the balance cards in a pager with
// page dots, the notifications section and the history by day, which pages
// in older operations near its end and refreshes on a pull. The wallet's
// state holder is watched only while the screen is shown.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "state/wallet/wallet_notifier.h"
#include "state/wallet/wallet_state.h"

class QLabel;
class QStackedWidget;
class QVariantAnimation;

namespace kit {
class AppActionChip;
class AppTextLink;
class CompactIconButton;
}  // namespace kit

namespace app::home {
class HomeAppBar;
class PullToTitleController;
class TitlePullSpinner;
}  // namespace app::home

namespace app::wallet {

class WalletListView;
class WalletNotificationsSection;

// One purse as a card: the balance line shrunk to fit, and three chips.
class BalanceCard : public QWidget {
  Q_OBJECT
 public:
  BalanceCard(vcapp::PurseDescExt purse, WalletCurrencyMap currencies, QColor color, bool hidden, bool huge,
              int lineHeight, QWidget* parent = nullptr);
  QColor color() const { return _color; }
  QString balanceText() const { return _balance; }
  const vcapp::PurseDescExt& purse() const { return _purse; }
  kit::AppActionChip* transferChip() const { return _chips[0]; }
  kit::AppActionChip* topUpChip() const { return _chips[1]; }
  kit::AppActionChip* moreChip() const { return _chips[2]; }
  // "To a contact": the transfer when the purse covers the smallest transfer
  // and its commission, else the insufficient-balance sheet.
  QCoro::Task<> transferToContact();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  vcapp::PurseDescExt _purse;
  WalletCurrencyMap _currencies;
  QString _label, _balance;
  QColor _color;
  int _lineHeight;
  kit::AppActionChip* _chips[3] = {};
};

// The horizontal pager of the cards, each page 0.9 of the width, and the dots.
class BalanceCarousel : public QWidget {
  Q_OBJECT
 public:
  explicit BalanceCarousel(QWidget* parent = nullptr);
  void setCards(QList<BalanceCard*> cards, int lineHeight);
  QList<BalanceCard*> cards() const { return _cards; }
  int page() const { return _page; }
  void setPage(int page);
  bool showsDots() const { return _cards.size() > 1; }
  // The dot of each page: its rectangle and colour as painted now.
  QList<std::pair<QRectF, QColor>> dots() const;
  int carouselHeight() const { return 60 + _lineHeight + 48 + 16; }

 signals:
  void pageChanged(int page);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  void place();
  QList<BalanceCard*> _cards;
  int _lineHeight = 40;
  int _page = 0;
  int _previous = 0;
  qreal _dotsProgress = 1;  // 0..1 of the dots' change
  qreal _drag = 0;
  std::optional<QPointF> _pressAt;
  QVariantAnimation* _dotsAnimation = nullptr;
};

class WalletScreen : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    // The back action; with one the app bar has a back button, while
    // backShown (when given) says so each time the screen shows.
    std::function<void()> back;
    std::function<bool()> backShown;
    // The home's pull controller, shared with its title; none: the screen's own.
    home::PullToTitleController* pull = nullptr;
    // What a pull runs; none: the wallet's refresh.
    std::function<QCoro::Task<>()> pullRefresh;
    // The tab of the home: walletTabSelected follows whether it is shown.
    bool homeTab = false;
  };
  explicit WalletScreen(Options options, QWidget* parent = nullptr);
  ~WalletScreen() override;

  enum class Body { loading, failure, empty, content };
  Body body() const { return _body; }
  QString failureText() const;
  BalanceCarousel* carousel() const { return _carousel; }
  WalletNotificationsSection* notifications() const { return _notifications; }
  WalletListView* operationsList() const { return _list; }
  QWidget* progressBox() const { return _progress; }
  kit::AppTextLink* retryButton() const { return _retry; }
  kit::CompactIconButton* visibilityButton() const { return _eye; }
  kit::CompactIconButton* qrButton() const { return _qr; }
  kit::CompactIconButton* moreButton() const { return _more; }
  home::HomeAppBar* appBar() const { return _bar; }
  // The balance line's height (the text "0" in the balance style).
  int lineHeight() const { return _lineHeight; }

  // _onScroll: within 200 px of the end, the next older page.
  void onScroll();
  QCoro::Task<> runPullRefresh();
  void openQrScanner();
  // Rebuilds from the wallet state, the hidden flag and the huge-balance switch.
  void rebuild();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void buildBar();
  void setWatching(bool on);
  void showBody(Body body);
  // The console line of what is shown, when it changed, once laid out.
  void scheduleReport();
  void reportShown();
  std::shared_ptr<WalletNotifier> notifier() const;

  Options _options;
  std::optional<WalletProvider::Watch> _watch;
  home::PullToTitleController* _pull = nullptr;
  home::HomeAppBar* _bar = nullptr;
  home::TitlePullSpinner* _spinner = nullptr;
  kit::CompactIconButton* _eye = nullptr;
  kit::CompactIconButton* _qr = nullptr;
  kit::CompactIconButton* _more = nullptr;
  QStackedWidget* _stack = nullptr;
  QWidget* _progress = nullptr;
  QWidget* _failure = nullptr;
  QLabel* _failureText = nullptr;
  kit::AppTextLink* _retry = nullptr;
  QWidget* _content = nullptr;
  BalanceCarousel* _carousel = nullptr;
  WalletNotificationsSection* _notifications = nullptr;
  WalletListView* _list = nullptr;
  Body _body = Body::loading;
  int _lineHeight = 40;
  // What the cards were last built from.
  struct CardsKey {
    QList<vcapp::PurseDescExt> purses;
    WalletCurrencyMap currencies;
    WalletPurseArt art;
    bool hidden = false, huge = false;
    int lineHeight = 0;
    bool operator==(const CardsKey&) const = default;
  };
  std::optional<CardsKey> _cardsKey;
  bool _hidden = false;
  bool _backShown = false;
  QString _shownLine;
  int _hugeListener = -1;
  int _busyListener = -1;
};

}  // namespace app::wallet
