#pragma once
// The sign-in frame: the pages of sign-in, first set-up and the app lock fill
// a narrow window, and sit in a centred card of fixed size over a background
// on a wide one (600 px or more), where a flow of several pages runs inside
// that one card. PinPadScaffold is such a page with the brand and a PIN pad.

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>

#include "app_ui_kit/pin_pad.h"

namespace kit {

class Navigator;

// The card's size for a window of the given logical height (no insets on the
// desktop): width 480; height max(H − 48, min(0.85 H, H)) clamped to 0..720.
QSizeF authCardSize(qreal windowHeight, qreal topInset = 0, qreal bottomInset = 0);

// A marker on a widget: pages inside it are already in a card or a flow.
void markAuthEmbedded(QWidget* scope);
bool isAuthEmbedded(const QWidget* context);

// A compact app bar: an optional leading button and a title.
class CompactAppBar : public QWidget {
  Q_OBJECT
 public:
  CompactAppBar(QString title, QWidget* leading = nullptr, QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(320, 48); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString _title;
  QWidget* _leading;
};

// One page of the frame. It owns the page and the background and moves the
// same page widget into or out of the card when the window crosses 600 px,
// so what the page holds (typed text, scroll positions) stays.
class AuthScaffold : public QWidget {
  Q_OBJECT
 public:
  AuthScaffold(QWidget* page, QWidget* background, QWidget* parent = nullptr);

  QWidget* page() const { return _page; }
  bool showsCard() const { return _cardShown; }
  QRect cardGeometry() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void relayout();
  QWidget* _page;
  QWidget* _background;
  QWidget* _card;
  bool _cardShown = false;
};

// Title, brand logo (centred in the remaining height) and a bottom control in
// one column, at most 640 px wide.
class AuthBrandBody : public QWidget {
  Q_OBJECT
 public:
  using LogoPainter = std::function<void(QPainter&, const QRectF&)>;
  AuthBrandBody(QString title, LogoPainter logo, QWidget* bottom, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRectF logoRect() const;
  qreal titleBottom() const;
  QSize bottomSize() const;
  QString _title;
  LogoPainter _logo;
  QWidget* _bottom;
};

struct PinPadScaffoldOptions {
  QString title;  // shown large only without an app bar
  AuthBrandBody::LogoPainter logo;
  QWidget* appBar = nullptr;
  QWidget* background = nullptr;
  PinPadOptions pad;
};

// An AuthScaffold whose page is the brand and the PIN pad.
class PinPadScaffold : public AuthScaffold {
  Q_OBJECT
 public:
  explicit PinPadScaffold(PinPadScaffoldOptions options, QWidget* parent = nullptr);
  PinPadPanel* pad() const { return _pad; }

 private:
  PinPadPanel* _pad;
};

// A flow of several pages in one frame: a nested navigator whose first page
// is `home`. maybePop() pops the shown flow's top page when one lies below it.
class AuthFlowHost : public QWidget {
  Q_OBJECT
 public:
  using PageBuilder = std::function<QWidget*(QWidget* context)>;
  AuthFlowHost(PageBuilder home, QWidget* background, QWidget* parent = nullptr);
  ~AuthFlowHost() override;

  Navigator* navigator() const { return _navigator; }
  static AuthFlowHost* shown();
  static bool maybePop();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Navigator* _navigator;
  AuthScaffold* _scaffold;
};

}  // namespace kit
