#pragma once
// Keywords for languages the Unicode keyword data does not cover (ar, bn, fa,
// tr), for the eight man and woman hair-style emoji: emoji -> language -> words.

#include <QMap>
#include <QString>
#include <QStringList>

namespace app {

const QMap<QString, QMap<QString, QStringList>>& emojiCustomKeywords();

}  // namespace app
