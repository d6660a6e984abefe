#pragma once
// The texts of banners made from message texts: markdown marks taken out,
// and mentions ("@" + a 22-character user id) shown as "@" + the name.
//
// The stripping is plain: bold, strike and code marks, heading and quote
// marks at line starts, and links reduced to their text. Single "*" and "_"
// stay (they are as often part of the text as marks).

#include <QString>
#include <functional>

namespace app {

QString stripMessageMarkdown(const QString& text);
QString renderMentionsPlain(const QString& text, const std::function<QString(const QString& userId)>& nameOf);

}  // namespace app
