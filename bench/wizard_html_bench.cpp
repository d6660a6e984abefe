// The wizard's agreement HTML as markdown: a 200 KB page (target: under 10 ms).
#include <benchmark/benchmark.h>

#include "ui/wizard/wizard_html.h"

namespace {

QString agreementPage(int bytes) {
  QString html = QStringLiteral("<html><head><title>Terms</title><style>p { margin: 0 }</style></head><body>");
  int section = 0;
  // The size counts UTF-16 code units and is checked before a section is added, so the page passes
  // the limit by at most one section plus the closing tags.
  while (html.size() < bytes) {
    ++section;
    // One arg call fills all three %1 markers, so heading, link target and link text carry the
    // same section number.
    html += QStringLiteral("<h2>Раздел %1</h2><p>Пользователь соглашается с&nbsp;условиями &laquo;сервиса&raquo; &mdash; "
                           "см. <a href=\"https://example.test/terms#%1\">пункт %1</a>.<br>Вторая строка.</p>"
                           "<p style=\"display:none\">скрыто</p><ul><li> Первое </li><li>Второе &#8212; &#x2014;</li></ul>")
                .arg(section);
  }
  return html + QStringLiteral("</body></html>");
}

void BM_WizardHtmlToMarkdown200KB(benchmark::State& state) {
  const QString html = agreementPage(200 * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(app::wizard::wizardHtmlToMarkdown(html));
  // A QChar takes two bytes, so the rate counts UTF-16 input: at least 409,600 bytes an iteration.
  state.SetBytesProcessed(state.iterations() * html.size() * 2);
}
BENCHMARK(BM_WizardHtmlToMarkdown200KB)->Unit(benchmark::kMillisecond);

}  // namespace
