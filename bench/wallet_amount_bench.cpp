// Typing one digit into the funds flow sheet's amount field: the kit's
// filter and grouping, the sheet's raw amount and the form's validation of
// the field (target: under 0.5 ms). The sheet stands in a themed window with
// English texts, as the program shows it.
//   wallet_amount_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "app_ui_kit/amount_field.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/wallet/funds_flow_sheet.h"

namespace {

using namespace app;

void BM_TypeOneAmountDigit(benchmark::State& state) {
  QWidget window;
  window.resize(420, 760);
  kit::ThemeData::install(&window, kit::ThemeData::light());
  new AppLocalizationsScope(&window, lookupAppLocalizations(AppLocale::fromName(u"en")));
  vcapp::PurseDescExt purse;
  purse.currency = vcapp::FxCurrencyType::fxe;
  purse.amount = 1000;
  purse.number = QStringLiteral("E1");
  const QList<wallet::PurseOption> options{{true, QStringLiteral("FXE"), purse}, {true, QStringLiteral("FXZ"), purse}};
  auto* sheet = new wallet::FundsFlowSheet(options, wallet::FundsTarget{QStringLiteral("bob"), QString(), QStringLiteral("Bob"), std::nullopt},
                                           false, wallet::transferConfig(textsFor(&window)), &window);
  sheet->resize(420, 600);
  window.show();
  QApplication::processEvents();
  QLineEdit* input = sheet->amountField()->lineEdit();
  input->setFocus();
  QApplication::processEvents();
  int typed = 0;
  for (auto _ : state) {
    if (typed == 10) {
      state.PauseTiming();
      input->selectAll();
      QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
      QApplication::sendEvent(input, &del);
      typed = 0;
      state.ResumeTiming();
    }
    const QChar digit = QChar(u'1' + typed % 9);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_1 + typed % 9, Qt::NoModifier, QString(digit));
    QApplication::sendEvent(input, &press);
    ++typed;
  }
  if (sheet->amountField()->amountField()->amount().isEmpty()) state.SkipWithError("nothing was typed");
}
BENCHMARK(BM_TypeOneAmountDigit)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  kit::Motion::setReduced(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
