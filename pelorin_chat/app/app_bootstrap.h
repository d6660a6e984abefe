#pragma once
// The view the application starts with: the splash until the deferred
// initialisation has ended (on success or after its fatal path), then the
// application's root view for the rest of the process.

#include <QWidget>
#include <functional>

namespace app {

class AppBootstrap : public QWidget {
  Q_OBJECT
 public:
  using AppBuilder = std::function<QWidget*(QWidget* parent)>;
  AppBootstrap(AppBuilder buildApp, QWidget* parent = nullptr);

  bool ready() const { return _app != nullptr; }
  // Replaces the splash by the application; later calls do nothing.
  void setReady();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Keeps the view as large as its parent.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppBuilder _buildApp;
  QWidget* _splash;
  QWidget* _app = nullptr;
};

}  // namespace app
