/*
 * Decides in one place how the application's sheets and screens appear: as a popup menu, a bottom
 * sheet, a centred dialog, a pane or a full page. The confirmation, choice and notice openers each
 * supply a builder and pass it to openAppBottomSheet, while openAppScreen makes its own choice.
 * The desktop layout takes part through three process-wide hooks, and without them the left pane
 * counts as inactive. Content ends its sheet through closeRoute, and a confirmation passes true or
 * false as the result.
 */
#include "app_ui_kit/app_sheet_policy.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/sheet_parts.h"

namespace kit {
namespace {

// Each hook may be empty: there is then no left pane, the context itself hosts the sheet, and no
// pane takes a screen.
struct LayoutHooks {
  std::function<bool()> leftPane;
  std::function<QWidget*(QWidget*)> hostContext;
  std::function<bool(QWidget*)> paneDetail;
};
LayoutHooks& hooks() {
  static LayoutHooks h;
  return h;
}

// The message of the application's confirmation with its **bold** spans.
class RichMessage : public QWidget {
 public:
  RichMessage(const QString& message, bool centred) {
    QString html;
    for (const BoldMarkupSpan& span : boldMarkupSpans(message)) {
      // The text is escaped before any tag is added, so a "<" in a message is shown as typed. The
      // line breaks have to come after the escaping, or their own tags would be escaped too.
      const QString escaped = span.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
      html += span.bold ? QStringLiteral("<b>") + escaped + QStringLiteral("</b>") : escaped;
    }
    _doc.setHtml(html);
    _doc.setDocumentMargin(0);
    QFont f;
    f.setPixelSize(16);
    _doc.setDefaultFont(f);
    QTextOption o;
    o.setAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _doc.setDefaultTextOption(o);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  bool hasHeightForWidth() const override { return true; }
  // Measuring sets the wrap width on the document, which is why _doc is mutable in a const method.
  int heightForWidth(int w) const override {
    _doc.setTextWidth(w);
    return int(std::ceil(_doc.size().height()));
  }
  QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The layout may have measured some other width last, so the real width is set again before
    // drawing.
    _doc.setTextWidth(width());
    QAbstractTextDocumentLayout::PaintContext ctx;
    // The colour is passed at paint time, so a theme change needs only a repaint and no new
    // document.
    ctx.palette.setColor(QPalette::Text, ThemeData::of(this).colors.onSurface);
    _doc.documentLayout()->draw(&p, ctx);
  }

 private:
  mutable QTextDocument _doc;
};

}  // namespace

bool DesktopLayout::leftPaneActive() { return hooks().leftPane && hooks().leftPane(); }
void DesktopLayout::setLeftPaneActive(std::function<bool()> probe) { hooks().leftPane = std::move(probe); }
QWidget* DesktopLayout::sheetHostContext(QWidget* c) { return hooks().hostContext ? hooks().hostContext(c) : c; }
void DesktopLayout::setSheetHostContext(std::function<QWidget*(QWidget*)> r) { hooks().hostContext = std::move(r); }
bool DesktopLayout::openPaneDetail(QWidget* screen) { return hooks().paneDetail && hooks().paneDetail(screen); }
void DesktopLayout::setOpenPaneDetail(std::function<bool(QWidget*)> o) { hooks().paneDetail = std::move(o); }
void DesktopLayout::reset() { hooks() = LayoutHooks(); }

Route* openAppBottomSheet(QWidget* context, const WidgetBuilder& builder, const AppSheetOptions& o) {
  {
    // The builder runs once just to learn whether it makes a menu, and this probe is destroyed at
    // the end of the block. A builder must therefore return a new widget on each call and have no
    // other effect.
    std::unique_ptr<QWidget> probe(builder(context));
    if (qobject_cast<AppBottomSheetMenu*>(probe.get())) {
      return openDesktopPopupMenu(context, [builder](QWidget* ctx) -> QWidget* {
        return new DesktopPopupMenuCard(builder(ctx), QSize(400, QWIDGETSIZE_MAX));
      });
    }
  }
  // Tested before the left pane, so a sheet opened from inside a centred card appears on that
  // card's navigator and not as a second dialog.
  if (QWidget* cardHost = CenteredSheetScope::sheetHostContextOf(context)) {
    // Unless set explicitly, dragging follows isDismissible, so a sheet that can't be dismissed
    // can't be dragged away either.
    return openModalBottomSheet(Navigator::maybeOf(cardHost), builder,
                                {o.isDismissible, o.enableDrag.value_or(o.isDismissible), o.isScrollControlled, false});
  }
  if (DesktopLayout::leftPaneActive()) {
    return openCenteredSheetDialog(context, builder, {o.anchor, o.isDismissible, 12});
  }
  QWidget* host = DesktopLayout::sheetHostContext(context);
  Navigator* nav = Navigator::maybeOf(host);
  // The host context may have no navigator above it; the root navigator of the original context is
  // then used.
  if (!nav) nav = Navigator::rootOf(context);
  // The application's handle: the grabber, no lock, and a scope that says "not drag-dismissible".
  return openModalBottomSheet(nav, builder,
                              {o.isDismissible, o.enableDrag.value_or(o.isDismissible), o.isScrollControlled, false});
}

QWidget* buildAppConfirmBody(const AppBottomSheetConfirm& c) {
  QList<QWidget*> rows;
  auto* root = new QWidget;
  const bool hasIcon = c.icon != Icon::none;
  if (hasIcon) rows << new AppBottomSheetInfoIcon(c.icon, c.iconColor.value_or(QColor(kBrandBlue))) << gap(16);
  const bool titled = !c.title.isEmpty();
  if (titled) {
    auto* title = new StyledLabel(c.title, StyledLabel::Role::titleLarge, hasIcon ? Qt::AlignHCenter : Qt::AlignLeft);
    // The close button shares the title's row, so leadingClose has no effect without a title. It
    // gives the same result as cancelling.
    if (c.leadingClose) {
      auto* close = new RoundIconButton(Icon::close, RoundIconButton::Fill::surfaceHighest, 36);
      QObject::connect(close, &QAbstractButton::clicked, root, [root] { closeRoute(root, false); });
      auto* row = new QWidget;
      auto* l = new QHBoxLayout(row);
      l->setContentsMargins(0, 0, 0, 0);
      l->setSpacing(4);
      l->addWidget(close);
      l->addWidget(title, 1);
      rows << row;
    } else {
      rows << title;
    }
  }
  const bool hasMessage = !c.message.isEmpty();
  if (hasMessage) {
    // Gaps are added only between parts that exist, so a message without a title doesn't start
    // with an empty strip.
    if (titled) rows << gap(12);
    rows << new RichMessage(c.message, hasIcon);
  }
  if (c.content) {
    if (titled || hasMessage) rows << gap(12);
    rows << c.content;
  }
  rows << gap(16);
  auto* confirm = new PrimaryButton(
      PrimaryButton::Options{c.confirmLabel, Icon::none, c.confirmColor, Qt::white, QMargins(), true, false, true});
  confirm->setOnPressed([root] { closeRoute(root, true); });
  auto* buttons = new QWidget;
  // The cast gives both branches one common type, which the conditional operator needs for two
  // unrelated layout classes.
  QBoxLayout* bl = c.verticalButtons ? static_cast<QBoxLayout*>(new QVBoxLayout(buttons)) : new QHBoxLayout(buttons);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(12);
  // Stacked buttons have the confirmation on top, while in a row it is added last, after cancel.
  // The equal stretch in a row splits the width in halves, or leaves all of it to the confirmation
  // when cancel is hidden.
  if (c.verticalButtons) bl->addWidget(confirm);
  if (c.showCancel) {
    auto* cancel = new SecondaryButton(c.cancelText);
    cancel->setOnPressed([root] { closeRoute(root, false); });
    bl->addWidget(cancel, 1);
  }
  if (!c.verticalButtons) bl->addWidget(confirm, 1);
  rows << buttons;
  auto* l = new QVBoxLayout(root);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(new AppBottomSheetBody(column(rows), QMargins(16, 8, 16, 0)));
  // Gets the same two outcomes as the buttons, so both ways of answering close the sheet with the
  // same result.
  return new PrimaryActionShortcuts(root, [root] { closeRoute(root, true); }, [root] { closeRoute(root, false); });
}

Route* openAppConfirmSheet(QWidget* context, const AppBottomSheetConfirm& confirm) {
  // The description is captured by value, since the builder can run after the caller's object is
  // gone.
  return openAppBottomSheet(context, [confirm](QWidget*) { return buildAppConfirmBody(confirm); }, AppSheetOptions{});
}

Route* openYesNoSheet(QWidget* context, const QString& yes, const QString& no, const QString& title,
                      const QString& message, Icon icon, std::optional<QColor> confirmColor) {
  AppBottomSheetConfirm c;
  c.title = title;
  c.message = message;
  c.icon = icon;
  c.confirmColor = confirmColor;
  c.confirmLabel = yes;
  c.cancelText = no;
  return openAppConfirmSheet(context, c);
}

Route* openAppSingleChoiceSheet(QWidget* context, const QList<ChoiceItem>& items, std::optional<QVariant> selected,
                                const QString& title, const QString& searchHint) {
  SingleChoiceOptions o{selected, title, SingleChoiceSearch{searchHint, QStringLiteral("Ничего не найдено"), 8}, true};
  return openAppBottomSheet(context, [items, o](QWidget* ctx) { return buildSingleChoiceSheet(ctx, items, o); },
                            AppSheetOptions{});
}

Route* openRadioPickerSheet(QWidget* context, const QVariant& selected, const QList<ChoiceItem>& options) {
  // Unlike the choice sheet above, this one has no title and no search, and it turns
  // isScrollControlled off.
  SingleChoiceOptions o{selected, QString(), std::nullopt, false};
  AppSheetOptions policy;
  policy.isScrollControlled = false;
  return openAppBottomSheet(context, [options, o](QWidget* ctx) { return buildSingleChoiceSheet(ctx, options, o); },
                            policy);
}

Route* openComingSoonBottomSheet(QWidget* context, const QString& comingSoon, const QString& closeLabel) {
  return openAppBottomSheet(context, [=](QWidget*) -> QWidget* {
    auto* close = new SecondaryButton(closeLabel);
    // The button passes itself to closeRoute, as the sheet around it doesn't exist yet when the
    // handler is set.
    close->setOnPressed([close] { closeRoute(close); });
    return new AppBottomSheetBody(column({new AppBottomSheetInfoIcon(Icon::infoOutline), gap(16),
                                          new StyledLabel(comingSoon, StyledLabel::Role::bodyLarge, Qt::AlignHCenter),
                                          gap(24), close, gap(8)}),
                                  QMargins(16, 8, 16, 0));
  }, AppSheetOptions{});
}

Route* openAppScreen(QWidget* context, const WidgetBuilder& screen, ScreenPresentation presentation,
                     const QString& routeName, const QVariant& routeArguments) {
  // Without an active left pane a popup request falls through to a full page. The route name and
  // arguments are used only for such a page.
  if (presentation == ScreenPresentation::popup && DesktopLayout::leftPaneActive()) {
    return openCenteredSheetDialog(context, screen);
  }
  if (presentation == ScreenPresentation::inPane) {
    QWidget* detail = screen(context);
    // The pane hook is offered a finished screen. If it returns true the screen is no longer
    // deleted here, and the caller gets nullptr because no route was opened. If it refuses, the
    // widget is deleted and the page route gets the builder to make its own.
    if (DesktopLayout::openPaneDetail(detail)) return nullptr;
    delete detail;
  }
  auto* route = new PageRoute(screen);
  if (!routeName.isEmpty()) {
    route->name = routeName;
    // Arguments are stored only together with a name; without one they are dropped.
    route->arguments = routeArguments;
  }
  return Navigator::rootOf(context)->push(route);
}

}  // namespace kit
