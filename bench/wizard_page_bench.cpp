// The wizard putting a page of 40 fields in place: from the start reply to the
// step view built and laid out (every control of the page, its form and
// buttons), offscreen at 480x800. Target: under 8 ms.
//
//   taskset -c 0-3 build/linux/bin/wizard_page_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include "fake_vc_app_api.h"
#include "kit_test_support.h"
#include "legacy/registry_access.h"
#include "ui/wizard/wizard_controller.h"
#include "ui/wizard/wizard_step_view.h"

namespace {

using namespace app;
using namespace app::vcapp;
using app::wizard::WizardController;
using app::wizard::WizardStepView;

// Fills what every field needs and leaves the rest at its defaults for the caller to set. The
// index makes the id unique within the form, "f0" to "f39".
FormField field(int i, QString tag, QString name) {
  FormField f;
  f.id = QStringLiteral("f%1").arg(i);
  f.tag = std::move(tag);
  f.name = std::move(name);
  return f;
}

// Forty fields of the kinds a long form mixes: sections, read-only lines,
// texts with patterns, dates, selects and radio groups with options, check boxes.
Form fortyFields() {
  Form form;
  form.stepNo = 1;
  form.title = QStringLiteral("Анкета");
  QList<FormField> fields;
  NameAndValueList options;
  // One option list serves both the selects and the radio groups. Names count from 1 and values
  // from 0, so "Вариант 1" has the value "0".
  for (int o = 0; o < 6; ++o) options.append({.name = QStringLiteral("Вариант %1").arg(o + 1), .value = QString::number(o)});
  for (int i = 0; i < 40; ++i) {
    FormField f;
    // The remainder picks the kind and the quotient numbers the section, so 40 fields give five of
    // each kind. For i = 16 the remainder is 0 and 16 / 8 + 1 makes it section 3.
    switch (i % 8) {
      case 0: f = field(i, QStringLiteral("section"), QStringLiteral("Раздел %1").arg(i / 8 + 1)); break;
      case 1: f = field(i, QStringLiteral("readonly"), QStringLiteral("Номер договора")); f.value = QStringLiteral("**40817** 810"); break;
      case 2: f = field(i, QStringLiteral("text"), QStringLiteral("Фамилия")); f.regExp = QStringLiteral("^[А-Яа-яЁё-]{2,40}$"); f.required = true; break;
      case 3: f = field(i, QStringLiteral("email"), QStringLiteral("Электронная почта")); f.hint = QStringLiteral("Для чеков"); break;
      case 4: f = field(i, QStringLiteral("date:birth"), QStringLiteral("Дата рождения")); break;
      case 5: f = field(i, QStringLiteral("select"), QStringLiteral("Город")); f.meta = options; break;
      case 6: f = field(i, QStringLiteral("radio-group"), QStringLiteral("Тариф")); f.meta = options; break;
      default: f = field(i, QStringLiteral("checkbox"), QStringLiteral("Получать новости")); break;
    }
    fields.append(f);
  }
  form.fields = fields;
  form.buttons = FormButtons{.primary = FormButton{.text = QStringLiteral("Далее"), .action = EButtonAction::submit,
                                                  .enabled = true, .visible = true},
                             .secondary = std::nullopt};
  return form;
}

void BM_WizardPageOfFortyFields(benchmark::State& state) {
  kit_test::KitEnvironment env;
  auto api = std::make_shared<vcapp::test::FakeVcAppApi>();
  registry::reset();
  registry::put<VcAppApi>(api);
  const Form form = fortyFields();
  // The lambda holds its own copy of the form, so every start is answered with the same
  // single-step page.
  api->startWizardOp.answer = [form](const StartInput&) {
    return StartWizardResponse{.output = StartOutput{.wizardId = 5, .stepCount = 1, .form = form}};
  };
  for (auto _ : state) {
    // Window, controller and view are new in each iteration, so no built page is carried over.
    // They are set up before the clock starts and stay out of the measured time.
    kit_test::TestWindow window(QSize(480, 800));
    WizardController controller(StartInput{.name = QStringLiteral("bench")});
    auto* view = new WizardStepView(&controller, window.home);
    (new QVBoxLayout(window.home))->addWidget(view);
    QElapsedTimer clock;
    clock.start();
    view->show();
    while (!view->form()) QApplication::processEvents();
    QApplication::processEvents();  // the page's layout
    // SetIterationTime takes seconds, hence the division: 8,000,000 ns is reported as 0.008 s.
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    // A page with controls missing would look fast, so the run is marked as an error instead. The
    // check comes after the clock has been read and adds nothing to the result.
    if (view->controls().size() < 40) state.SkipWithError("the page did not build its 40 controls");
  }
  registry::reset();
}
// UseManualTime makes the reported time the one passed to SetIterationTime. The fixed count keeps
// the untimed setup from being repeated more than 50 times a run.
BENCHMARK(BM_WizardPageOfFortyFields)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  // This must come before the application object is created, because Qt chooses its platform
  // plugin at that moment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kit_test::app();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
