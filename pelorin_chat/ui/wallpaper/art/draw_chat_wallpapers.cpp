// Draws the chat wallpapers' tiles at build time: four patterns, each as a
// light and a dark picture of 480 x 480 pixels that repeat seamlessly (every
// motif that crosses an edge is drawn again on the opposite side). Thin
// strokes at a low opacity, so the gradient under them shows.
//   draw_chat_wallpapers <output folder>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int kTile = 480;
using Motif = std::function<void(QPainter&)>;

// Draws a motif at a point, rotated, and again shifted by the tile size
// wherever it reaches over an edge.
void place(QPainter& p, QPointF at, qreal degrees, qreal reach, const Motif& motif) {
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const QPointF c = at + QPointF(dx * kTile, dy * kTile);
      if (c.x() + reach < 0 || c.x() - reach > kTile || c.y() + reach < 0 || c.y() - reach > kTile) continue;
      p.save();
      p.translate(c);
      p.rotate(degrees);
      motif(p);
      p.restore();
    }
  }
}

void bubble(QPainter& p, qreal w, qreal h, bool tailLeft) {
  QPainterPath path;
  path.addRoundedRect(QRectF(-w / 2, -h / 2, w, h), h * 0.35, h * 0.35);
  QPainterPath tail;
  const qreal x = tailLeft ? -w / 2 + h * 0.3 : w / 2 - h * 0.3;
  tail.moveTo(x - 5, h / 2 - 2);
  tail.lineTo(x + (tailLeft ? -8 : 8), h / 2 + 9);
  tail.lineTo(x + 5, h / 2 - 2);
  p.drawPath(path.united(tail));
}

void heart(QPainter& p, qreal s) {
  QPainterPath path;
  path.moveTo(0, s * 0.35);
  path.cubicTo(-s * 1.1, -s * 0.3, -s * 0.45, -s * 1.0, 0, -s * 0.4);
  path.cubicTo(s * 0.45, -s * 1.0, s * 1.1, -s * 0.3, 0, s * 0.35);
  p.drawPath(path);
}

void star(QPainter& p, qreal r) {
  QPainterPath path;
  for (int i = 0; i < 10; ++i) {
    const qreal a = M_PI / 5 * i - M_PI / 2;
    const qreal rr = i % 2 ? r * 0.45 : r;
    const QPointF pt(std::cos(a) * rr, std::sin(a) * rr);
    i ? path.lineTo(pt) : path.moveTo(pt);
  }
  path.closeSubpath();
  p.drawPath(path);
}

void plane(QPainter& p, qreal s) {
  QPainterPath path;
  path.moveTo(-s, 0);
  path.lineTo(s, -s * 0.6);
  path.lineTo(s * 0.2, s * 0.6);
  path.lineTo(-s * 0.05, s * 0.1);
  path.closeSubpath();
  path.moveTo(-s * 0.05, s * 0.1);
  path.lineTo(s, -s * 0.6);
  p.drawPath(path);
}

void smiley(QPainter& p, qreal r) {
  p.drawEllipse(QPointF(0, 0), r, r);
  p.drawPoint(QPointF(-r * 0.35, -r * 0.25));
  p.drawPoint(QPointF(r * 0.35, -r * 0.25));
  p.drawArc(QRectF(-r * 0.5, -r * 0.4, r, r * 0.9), 200 * 16, 140 * 16);
}

void person(QPainter& p, qreal s) {
  p.drawEllipse(QPointF(0, -s * 0.55), s * 0.32, s * 0.32);
  p.drawArc(QRectF(-s * 0.6, -s * 0.1, s * 1.2, s * 1.1), 20 * 16, 140 * 16);
}

// The doodles: bubbles, hearts, stars, planes and faces on a jittered grid.
void drawSet01(QPainter& p) {
  QRandomGenerator rng(101);
  const int n = 5;
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      const QPointF at((col + 0.5 + (rng.bounded(40) - 20) / 100.0) * kTile / n,
                       (row + 0.5 + (rng.bounded(40) - 20) / 100.0) * kTile / n);
      const qreal angle = rng.bounded(60) - 30;
      switch ((row * n + col + row) % 5) {
        case 0: place(p, at, angle, 40, [](QPainter& q) { bubble(q, 46, 30, true); }); break;
        case 1: place(p, at, angle, 30, [](QPainter& q) { heart(q, 18); }); break;
        case 2: place(p, at, angle, 30, [](QPainter& q) { star(q, 17); }); break;
        case 3: place(p, at, angle, 30, [](QPainter& q) { plane(q, 19); }); break;
        default: place(p, at, angle, 30, [](QPainter& q) { smiley(q, 16); }); break;
      }
    }
  }
  // Small dots between the motifs.
  for (int i = 0; i < 30; ++i) {
    const QPointF at(rng.bounded(kTile), rng.bounded(kTile));
    place(p, at, 0, 4, [](QPainter& q) { q.drawEllipse(QPointF(0, 0), 2.5, 2.5); });
  }
}

// Small tic-tac-toe boards and loose crosses and noughts.
void drawXo(QPainter& p) {
  QRandomGenerator rng(202);
  const auto cross = [](QPainter& q) {
    q.drawLine(QPointF(-10, -10), QPointF(10, 10));
    q.drawLine(QPointF(-10, 10), QPointF(10, -10));
  };
  const auto nought = [](QPainter& q) { q.drawEllipse(QPointF(0, 0), 10, 10); };
  const auto board = [cross, nought](QPainter& q) {
    for (int i = 1; i <= 2; ++i) {
      q.drawLine(QPointF(-45 + 30 * i, -45), QPointF(-45 + 30 * i, 45));
      q.drawLine(QPointF(-45, -45 + 30 * i), QPointF(45, -45 + 30 * i));
    }
    const char cells[] = "xo.ox.x.o";
    for (int i = 0; i < 9; ++i) {
      q.save();
      q.translate(-30 + 30 * (i % 3), -30 + 30 * (i / 3));
      q.scale(0.7, 0.7);
      if (cells[i] == 'x') cross(q);
      if (cells[i] == 'o') nought(q);
      q.restore();
    }
  };
  place(p, {120, 120}, -8, 70, board);
  place(p, {360, 360}, 12, 70, board);
  for (int i = 0; i < 16; ++i) {
    const QPointF at((i % 4 + 0.5) * kTile / 4 + (i / 4 % 2 ? 60 : -60), (i / 4 + 0.5) * kTile / 4);
    const QPointF away = at - QPointF(120, 120), away2 = at - QPointF(360, 360);
    if (std::hypot(away.x(), away.y()) < 80 || std::hypot(away2.x(), away2.y()) < 80) continue;
    place(p, at, rng.bounded(40) - 20, 16, (i + i / 4) % 2 ? Motif(cross) : Motif(nought));
  }
}

// Greetings in several languages.
void drawHello(QPainter& p) {
  const char* words[] = {"hello", "hi!", "hola", "salut", "ciao", "hallo", "olá", "привет", "hej", "merhaba", "hey", "bonjour"};
  QRandomGenerator rng(303);
  QFont font(QStringLiteral("Noto Sans"));
  font.setPixelSize(22);
  font.setWeight(QFont::DemiBold);
  p.setFont(font);
  // Glyphs cover less than a stroke's width of ink: twice the opacity reads alike.
  QPen text = p.pen();
  QColor ink = text.color();
  ink.setAlpha(std::min(255, ink.alpha() * 2));
  text.setColor(ink);
  p.save();
  p.setPen(text);
  int i = 0;
  for (int row = 0; row < 6; ++row) {
    for (int col = 0; col < 2; ++col, ++i) {
      const QString word = QString::fromUtf8(words[i % 12]);
      const QPointF at((col + 0.25 + (row % 2) * 0.5) * kTile / 2, (row + 0.5) * kTile / 6);
      place(p, at, rng.bounded(30) - 15, 70, [word](QPainter& q) {
        const QRectF box(-60, -16, 120, 32);
        q.drawText(box, Qt::AlignCenter, word);
      });
    }
  }
  p.restore();
  for (int k = 0; k < 8; ++k) {
    const QPointF at(rng.bounded(kTile), rng.bounded(kTile));
    place(p, at, 0, 12, [](QPainter& q) { star(q, 6); });
  }
}

// Two people and their two bubbles facing each other.
void drawOneOnOne(QPainter& p) {
  const auto pair = [](QPainter& q) {
    q.save();
    q.translate(-48, 22);
    person(q, 30);
    q.restore();
    q.save();
    q.translate(48, 22);
    person(q, 30);
    q.restore();
    q.save();
    q.translate(-34, -34);
    bubble(q, 44, 26, true);
    q.restore();
    q.save();
    q.translate(34, -44);
    bubble(q, 44, 26, false);
    q.restore();
  };
  place(p, {120, 110}, -6, 90, pair);
  place(p, {360, 230}, 8, 90, pair);
  place(p, {130, 360}, 4, 90, pair);
  QRandomGenerator rng(404);
  for (int k = 0; k < 10; ++k) {
    const QPointF at(rng.bounded(kTile), rng.bounded(kTile));
    place(p, at, rng.bounded(40) - 20, 20, [](QPainter& q) { heart(q, 8); });
  }
}

bool write(const QString& folder, const char* name, bool dark, void (*draw)(QPainter&)) {
  QImage image(kTile, kTile, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QPen pen(dark ? QColor(255, 255, 255, 30) : QColor(0x2E, 0x5E, 0x8C, 56), 2.2, Qt::SolidLine, Qt::RoundCap,
           Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  draw(p);
  p.end();
  const QString path = QDir(folder).filePath(QStringLiteral("%1_%2.png").arg(QLatin1String(name), dark ? "dark" : "light"));
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_chat_wallpapers <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  struct Pattern {
    const char* name;
    void (*draw)(QPainter&);
  };
  const Pattern patterns[] = {{"set01", drawSet01}, {"xo", drawXo}, {"hello", drawHello}, {"one_on_one", drawOneOnOne}};
  for (const Pattern& pattern : patterns) {
    if (!write(folder, pattern.name, false, pattern.draw) || !write(folder, pattern.name, true, pattern.draw)) return 1;
  }
  return 0;
}
