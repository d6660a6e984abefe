#pragma once
// The application's root view inside the engine view.

#include <QWidget>

namespace app {

class RootView : public QWidget {
  Q_OBJECT
 public:
  explicit RootView(QWidget* parent);
};

}  // namespace app
