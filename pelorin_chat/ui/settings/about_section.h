#pragma once
// The about section: the version, build and build date of the running
// program, the beta switch and "Check for update" while the update checker
// runs, then the agreements and the product site's pages.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcorotask.h>

#include "app_ui_kit/paint.h"

namespace app::settings {

// The build date of this build, as written when it was made.
inline constexpr const char* kBuildDate = "2026-12-04 16:14:03";
// Shown while the package information has no build number.
inline constexpr const char* kFallbackBuildNumber = "613";

// The running program's version ("—" until the package information is known)
// and build number.
QString packageVersionText();
QString packageBuildText();

class AboutSection : public QWidget {
  Q_OBJECT
 public:
  explicit AboutSection(QWidget* parent = nullptr);
  ~AboutSection() override;
  QWidget* rowNamed(const QString& name) const;

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void rebuild();
  QWidget* _rows = nullptr;
  int _betaListener = 0;
};

// The agreements and information sections under the rows.
QList<QWidget*> aboutExtraSections(QWidget* context);

// Awaits the setter; switched on, and while the screen is shown, explains
// the switch in an information sheet.
QCoro::Task<> setSwitchWithExplainer(QPointer<QWidget> context, kit::Icon icon, QString explainer,
                                     std::function<QCoro::Task<>(bool)> set, QString title, bool value);

}  // namespace app::settings
