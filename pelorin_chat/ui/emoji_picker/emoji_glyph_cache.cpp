#include "ui/emoji_picker/emoji_glyph_cache.h"

#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPromise>
#include <QThread>
#include <atomic>
#include <cmath>
#include <memory>

#include "app_core_kit/heap_release.h"
#include "app_ui_kit/theme.h"

namespace app::emoji_glyphs {
namespace {

struct Cache {
  QMutex mutex;
  QHash<QString, QImage> images;  // keyed by text, side and pixel ratio
};

Cache& cache() {
  static Cache* c = new Cache;  // never destroyed: a drawing thread may still use it at exit
  return *c;
}

QString keyOf(const QString& text, qreal textScale, qreal dpr) {
  return text + QLatin1Char('/') + QString::number(side(textScale)) + QLatin1Char('/') + QString::number(dpr);
}

}  // namespace

int side(qreal textScale) { return int(std::ceil(36 * textScale)); }

QImage render(const QString& text, qreal textScale, qreal dpr) {
  const int s = side(textScale);
  QImage image(QSize(s, s) * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setFont(kit::emojiFont(28 * textScale));
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, text);
  }
  // A painted image keeps its paint engine (about 2 KB) as long as it lives;
  // the kept copy has none.
  return image.copy();
}

QImage obtain(const QString& text, qreal textScale, qreal dpr) {
  const QString key = keyOf(text, textScale, dpr);
  Cache& c = cache();
  {
    QMutexLocker lock(&c.mutex);
    auto it = c.images.constFind(key);
    if (it != c.images.constEnd()) return it.value();
  }
  QImage image = render(text, textScale, dpr);
  QMutexLocker lock(&c.mutex);
  // A worker may have put the same glyph in meanwhile; either copy is the same.
  return *c.images.insert(key, std::move(image));
}

bool contains(const QString& text, qreal textScale, qreal dpr) {
  Cache& c = cache();
  QMutexLocker lock(&c.mutex);
  return c.images.contains(keyOf(text, textScale, dpr));
}

void clear() {
  Cache& c = cache();
  QMutexLocker lock(&c.mutex);
  c.images.clear();
}

namespace {

// The threads drawing ahead. The application's end stops and waits for them
// (before its font database goes); a glyph cut short is simply not kept.
struct Drawing {
  QMutex lock;
  QList<QThread*> running;
  std::atomic<bool> stopping{false};
};

Drawing& drawing() {
  static Drawing* d = [] {
    qAddPostRoutine([] {
      Drawing& all = drawing();
      all.stopping = true;
      QMutexLocker locked(&all.lock);
      for (QThread* thread : all.running) thread->wait();
    });
    return new Drawing;  // never destroyed: a thread may still read it at exit
  }();
  return *d;
}

}  // namespace

QFuture<void> prerender(QStringList texts, qreal textScale, qreal dpr) {
  // On a thread of its own that ends with the work: a thread's font cache
  // keeps every colour glyph's bitmap it drew (about 2 MB for a first screen)
  // until the thread ends, and a pool's thread would live on.
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> future = done->future();
  Drawing& all = drawing();
  QThread* worker = QThread::create([texts = std::move(texts), textScale, dpr, &all] {
    for (const QString& text : texts) {
      if (all.stopping) return;
      if (!contains(text, textScale, dpr)) obtain(text, textScale, dpr);
    }
  });
  worker->setObjectName(QStringLiteral("emoji glyphs"));
  QObject::connect(worker, &QThread::finished, QCoreApplication::instance(), [worker, done, &all] {
    worker->wait();  // past its end, where the font cache went
    {
      QMutexLocker locked(&all.lock);
      all.running.removeOne(worker);
    }
    worker->deleteLater();
    done->finish();
    releaseFreedHeapSoon();
  });
  {
    QMutexLocker locked(&all.lock);
    all.running.append(worker);
  }
  worker->start(QThread::LowPriority);
  return future;
}

QStringList firstScreen(const EmojiDataset& dataset, const QStringList& recent, SkinTone tone, int firstCategoryCount) {
  QStringList texts = recent;
  for (int i = int(EmojiCategory::smileys); i < kEmojiCategoryCount; ++i) {
    const QList<const EmojiData*>& records = dataset.byCategory(EmojiCategory(i));
    if (records.isEmpty()) continue;
    for (qsizetype n = 0; n < records.size() && n < firstCategoryCount; ++n) {
      const EmojiData& r = *records[n];
      texts.append(r.hasSkinTone ? applySkinTone(r.emoji, tone) : r.emoji);
    }
    break;
  }
  return texts;
}

QCoro::Task<> prerenderFirstScreen(EmojiDataset& dataset, RecentEmojisService& recent, SkinToneService& tones,
                                   qreal textScale) {
  if (!dataset.loaded()) co_return;
  QCoro::Task<QStringList> loadingRecent = recent.load();
  const QStringList recentList = co_await std::move(loadingRecent);
  QCoro::Task<SkinTone> loadingTone = tones.load();
  const SkinTone tone = co_await std::move(loadingTone);
  const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
  prerender(firstScreen(dataset, recentList, tone), textScale, dpr);
}

}  // namespace app::emoji_glyphs
