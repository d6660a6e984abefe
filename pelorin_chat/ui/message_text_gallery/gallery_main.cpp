// The message-text gallery: the demo chat's messages (devserver/services/
// formatting_chat.json, the same list the devserver seeds as "Formatting")
// drawn as the chat draws them — rich text in bubble-like boxes, one to three
// emoji large without a box — over the chat wallpaper, light and dark, in
// English and in Arabic (right to left, with a few Arabic messages).
//   app_message_text_gallery                      a window (D: dark, R: right to left)
//   app_message_text_gallery --screenshots DIR    message_text_<light|dark>_<en|ar>.png

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <cstdio>

#include "app_ui_kit/rich_text/text_span.h"
#include "app_ui_kit/theme.h"
#include "ui/chat_detail_screen/bubbles/bubble_facts.h"
#include "ui/chat_detail_screen/bubbles/bubble_rich_body.h"
#include "ui/wallpaper/chat_wallpaper_layer.h"
#include "utils/emoji_font.h"
#include "utils/jumbo_emoji.h"

namespace {

struct Fixture {
  QString sender;
  QString text;
};

// Reads an array of [sender, text] pairs from the bundled resource. A resource that does not open
// or parse gives an empty list, which writeScreenshots treats as an error. A pair with a missing
// element gets an empty string in its place.
QList<Fixture> demoChat() {
  QFile file(QStringLiteral(":/formatting_chat.json"));
  QList<Fixture> out;
  if (!file.open(QIODevice::ReadOnly)) return out;
  for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array()) {
    const QJsonArray pair = v.toArray();
    out.append({pair.at(0).toString(), pair.at(1).toString()});
  }
  return out;
}

// A few right-to-left messages for the Arabic pass.
QList<Fixture> arabicMessages() {
  return {
      {QStringLiteral("bob"), QStringLiteral("## ملاحظات\n- [x] كتابة المسودة\n- [ ] إرسالها")},
      {QStringLiteral("alice"), QStringLiteral("**مرحبا** _بالجميع_، الرابط: https://pelorin.example/news")},
      {QStringLiteral("carol"), QStringLiteral("> اقتباس من الاجتماع\n\nموافق 👍")},
      {QStringLiteral("bob"),
       QStringLiteral("رسالة أطول قليلا تلتف على أكثر من سطر واحد داخل الفقاعة، وكل سطر منها ينتهي عند حافتها "
                      "اليمنى.\n\nAn English paragraph keeps to the left.\n\nثم نعود إلى العربية.")},
      {QStringLiteral("carol"), QStringLiteral("| الصنف | الكمية | السعر |\n|---|---|---:|\n| شاي | ٢ | ٣٫٥٠ |\n"
                                               "| خبز | ١ | ٢٫١٠ |")},
  };
}

const QString kOwn = QStringLiteral("alice");

// The demo accounts the messages name, as the member cache would hold them.
app::UserPillState demoUsers(const kit::ThemeData& theme) {
  // Ids outside the table resolve to nullopt. The table is static, so it is built at the first
  // lookup and shared by later ones, whichever theme the pills were made for.
  app::UserPillState pills;
  pills.member = [](const QString& id) -> std::optional<std::pair<QString, QString>> {
    static const QHash<QString, QString> names = {{QStringLiteral("greta-gardner-pelorin1"), QStringLiteral("Greta Gardner")},
                                                  {QStringLiteral("bob"), QStringLiteral("Bob Brewer")},
                                                  {QStringLiteral("carol"), QStringLiteral("Carol Chen")}};
    const auto at = names.constFind(id);
    if (at == names.constEnd()) return std::nullopt;
    return std::pair<QString, QString>{*at, QString()};
  };
  pills.localOnly = true;
  pills.colors = theme.colors;
  return pills;
}

// The whole chat as one painted column, laid out for its width.
class GalleryCanvas : public QWidget {
 public:
  GalleryCanvas(QList<Fixture> messages, int width) : _messages(std::move(messages)) {
    setFixedWidth(width);
    relayOut();
  }
  // Turns the messages into positioned items from top to bottom and sets the widget's height to
  // fit. paintEvent draws these items without measuring again, so a change of theme or direction
  // needs another call before it shows properly.
  void relayOut() {
    _items.clear();
    const bool dark = kit::ThemeData::of(this).isDark();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal maxBubble = app::bubbleMaxWidth(width(), true);
    qreal y = 12;
    QFont body = kit::ThemeData::of(this).text.bodyMedium.withSize(15).font();
    const app::UserPillState pills = demoUsers(kit::ThemeData::of(this));
    for (const Fixture& m : _messages) {
      Item item;
      item.own = m.sender == kOwn;
      item.jumbo = app::isJumboEmojiText(m.text);
      item.sender = item.own ? QString() : m.sender;
      const QColor fill = item.own ? kit::BubbleColors::outgoingBubble(dark ? kit::Brightness::dark : kit::Brightness::light)
                                   : (dark ? QColor::fromRgb(0x1F1F1F) : QColor(Qt::white));
      item.fill = fill;
      item.text = kit::BubbleColors::bubbleTextColor(fill);
      QSizeF content;
      // A jumbo message has no bubble, padding or sender's name: its box is the measured emoji,
      // 1.2 times the font size high, so 40 px emoji get a box 48 px high.
      if (item.jumbo) {
        item.emoji = m.text.trimmed();
        item.emojiPx = app::jumboFontSize(m.text);
        const QFontMetricsF fm(kit::emojiFont(item.emojiPx));
        content = QSizeF(fm.horizontalAdvance(item.emoji), item.emojiPx * 1.2);
      } else {
        // The text may use the bubble's greatest width less 24 px, the 12 px of padding at each
        // side that the box gets back below. When no rich body comes back, the next branch lays
        // the message out as one plain span.
        item.paragraph = app::richBubbleBody(m.text, body, item.text, dark, maxBubble - 24, &pills);
        if (!item.paragraph) {
          item.paragraph =
              std::make_shared<kit::RichParagraph>(kit::TextSpan::ofText(m.text, kit::SpanStyle{.color = item.text}), body);
          item.paragraph->layOut(maxBubble - 24);
        }
        // The box shrinks to the text: right-to-left lines end at its right.
        const qreal w = std::max<qreal>(std::min(item.paragraph->naturalWidth(), item.paragraph->size().width()), 24);
        // w is the smaller of the natural and the laid-out width, but at least 24 px: natural 500
        // and laid out 300 gives 300, natural 10 gives 24. The height is read after this call,
        // from the paragraph as it will be painted.
        item.paragraph->fitTo(w);
        content = QSizeF(w, item.paragraph->size().height());
        if (!item.sender.isEmpty()) content.rheight() += 18;
      }
      // Padding of 12 px at each side and 8 px above and below. paintEvent starts the text at the
      // same (12, 8) offset, so the two must change together.
      const QSizeF box = item.jumbo ? content : content + QSizeF(24, 16);
      // Own messages go right and others left when reading left to right, and the sides swap under
      // right to left: own and rtl both true gives false, so left.
      const bool right = item.own != rtl;
      const qreal x = right ? width() - 12 - box.width() : 12;
      item.box = QRectF(QPointF(x, y), box);
      _items.append(item);
      y += box.height() + 8;
    }
    // y already holds the 8 px gap after the last box, so the margin is 12 px above and 20 px
    // below: one box 40 high gives y = 60 and a height of 72. No messages give 24.
    setFixedHeight(int(y + 12));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = kit::ThemeData::of(this).isDark();
    const QImage wall = app::renderChatWallpaper(app::ChatWallpaperStore::byId(QStringLiteral("set01")), size(), 1, dark,
                                                 kit::ListColors::background(this));
    p.drawImage(0, 0, wall);
    for (const Item& item : _items) {
      if (item.jumbo) {
        p.setFont(kit::emojiFont(item.emojiPx));
        p.setPen(item.text);
        p.drawText(item.box, Qt::AlignCenter, item.emoji);
        continue;
      }
      QPainterPath path;
      path.addRoundedRect(item.box, 16, 16);
      p.fillPath(path, item.fill);
      QPointF at = item.box.topLeft() + QPointF(12, 8);
      if (!item.sender.isEmpty()) {
        QFont name = kit::ThemeData::of(this).text.labelLarge.font();
        p.setFont(name);
        p.setPen(QColor(kit::kBrandBlue));
        p.drawText(QRectF(at, QSizeF(item.box.width() - 24, 18)), Qt::AlignLeft | Qt::AlignVCenter, item.sender);
        at.ry() += 18;
      }
      p.setPen(item.text);
      item.paragraph->paint(p, at);
    }
  }
  // The sides depend on the direction, so a change of it, also one inherited from the parent,
  // needs a new layout.
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::LayoutDirectionChange) relayOut();
    QWidget::changeEvent(e);
  }

 private:
  // One laid-out message. jumbo decides which fields count: emoji and emojiPx when it is true,
  // paragraph when it is false.
  struct Item {
    bool own = false, jumbo = false;
    QString sender, emoji;
    int emojiPx = 0;
    QColor fill, text;
    std::shared_ptr<kit::RichParagraph> paragraph;
    QRectF box;
  };
  QList<Fixture> _messages;
  QList<Item> _items;
};

// The theme and the direction sit on a holder around the canvas. The returned holder has no
// parent, so the caller must take ownership; the holder in turn owns the canvas.
QWidget* makeCanvas(bool dark, bool rtl) {
  QList<Fixture> messages = demoChat();
  if (rtl) messages += arabicMessages();
  auto* holder = new QWidget;
  kit::ThemeData::install(holder, kit::ThemeData::forBrightness(dark ? kit::Brightness::dark : kit::Brightness::light));
  holder->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  auto* canvas = new GalleryCanvas(messages, 420);
  canvas->setParent(holder);
  // The constructor laid the messages out before the canvas had a parent. Now that the holder's
  // theme and direction apply it is done again, before the canvas's size is copied to the holder.
  canvas->relayOut();
  holder->resize(canvas->size());
  return holder;
}

int writeScreenshots(const QString& dir) {
  QDir().mkpath(dir);
  // Checked on its own because the Arabic pass would still have its extra messages and give an
  // image without the demo chat.
  if (demoChat().isEmpty()) {
    std::fprintf(stderr, "no fixtures\n");
    return 1;
  }
  for (const bool dark : {false, true}) {
    for (const bool rtl : {false, true}) {
      std::unique_ptr<QWidget> holder(makeCanvas(dark, rtl));
      const QString file =
          QStringLiteral("%1/message_text_%2_%3.png").arg(dir, dark ? "dark" : "light", rtl ? "ar" : "en");
      if (!holder->grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
      }
      std::printf("%s\n", qPrintable(file));
    }
  }
  return 0;
}

class GalleryWindow : public QScrollArea {
 public:
  GalleryWindow() { rebuild(); }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_D) _dark = !_dark;
    else if (e->key() == Qt::Key_R) _rtl = !_rtl;
    else return QScrollArea::keyPressEvent(e);
    rebuild();
  }

 private:
  void rebuild() {
    // setWidget takes ownership of the new holder and deletes the old one, so no pointer to an
    // earlier canvas may be kept.
    setWidget(makeCanvas(_dark, _rtl));
    setWindowTitle(QStringLiteral("Message text (%1, %2)").arg(_dark ? "dark" : "light", _rtl ? "ar" : "en"));
  }
  bool _dark = false, _rtl = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The font families are set before a canvas exists, since relayOut measures the text and
  // painting relies on those measures.
  kit::setEmojiFontFamilies(app::emojiFontFallback());
  kit::setTextSymbolFontFamilies(app::textSymbolFontFallback());
  const QStringList args = app.arguments();
  const int at = int(args.indexOf(QStringLiteral("--screenshots")));
  if (at >= 0) {
    if (at + 1 >= args.size()) {
      std::fprintf(stderr, "usage: app_message_text_gallery [--screenshots DIR]\n");
      return 2;
    }
    return writeScreenshots(args.at(at + 1));
  }
  GalleryWindow window;
  window.resize(460, 800);
  window.show();
  return app.exec();
}
