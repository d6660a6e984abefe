// The application's entry point, called by the engine once it is started.

#include <QWidget>

#include "app/model_text_lookup.h"
#include "app/root_view.h"
#include "engine/app_entry.h"

extern "C" __attribute__((visibility("default"))) int pelorin_app_main(engine::AppEntryContext* context) {
  auto* view = static_cast<QWidget*>(context->rootView);
  if (!view) return 1;
  app::installModelTextLookup();
  auto* root = new app::RootView(view);
  root->show();
  return 0;
}
