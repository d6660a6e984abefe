#pragma once
// The calling-card QR sheet of one id: the name, the code of the card link,
// an optional subtitle, "Send link" and "Copy link".

#include <QImage>
#include <QString>
#include <QWidget>

namespace app::people {

class QrSheetBody : public QWidget {
  Q_OBJECT
 public:
  QrSheetBody(QString name, QString subtitle, QString qrId, QWidget* parent = nullptr);
  const QString& link() const { return _link; }
  const QImage& code() const { return _code; }

 private:
  QString _link;
  QImage _code;
};

// Opens the sheet and returns at once.
void showQrBottomSheet(QWidget* context, QString name, QString subtitle, QString qrId);

}  // namespace app::people
