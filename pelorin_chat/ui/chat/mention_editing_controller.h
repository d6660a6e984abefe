#pragma once
// The composer's text holder: the text, the selection and the mention ranges
// in it. This is the plain form: mentions are kept while they fit the text,
// and the API text is the text itself (mention tokens come with the message
// text tools).

#include <QList>
#include <QObject>
#include <QString>

#include "models/chat_draft.h"

namespace app {

struct MentionEntity {
  int start = 0;
  int length = 0;
  QString userId;
  QString displayName;
  friend bool operator==(const MentionEntity&, const MentionEntity&) = default;
};

class MentionEditingController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  const QString& text() const { return _text; }
  int selectionStart() const { return _selectionStart; }
  int selectionEnd() const { return _selectionEnd; }
  // Sets the text and the selection (clamped to the text); mentions that no
  // longer fit are dropped.
  void setValue(const QString& text, int selectionStart, int selectionEnd);
  // The text with the caret at its end and the mentions that still fit.
  void setTextWithEntities(const QString& text, const QList<ChatDraftMention>& mentions);
  void clear();
  QList<MentionEntity> entities() const { return _entities; }
  QString toApiText() const { return _text; }

 signals:
  void changed();

 private:
  void dropEntitiesOutside();
  QString _text;
  int _selectionStart = 0;
  int _selectionEnd = 0;
  QList<MentionEntity> _entities;
};

}  // namespace app
