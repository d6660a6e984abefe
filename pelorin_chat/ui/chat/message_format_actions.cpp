/*
 * Applies the formatting commands to the composer's text. Each command reads text and selection
 * from the controller, builds the complete new string and hands it back in a single setValue,
 * which lets the mention ranges follow. Quotes and headings share applyLineBlock, while blocks use
 * the same separators directly. promptInsertLink is a coroutine that waits for the link sheet
 * before it edits. The layout conversion also depends on process-wide state, the remembered last
 * conversion and the replaceable hooks.
 */
#include "ui/chat/message_format_actions.h"

#include <QDebug>

#include "ui/chat/link_prompt_sheet.h"

namespace app {

namespace {

// The separator that keeps a block off the text before it: none at the start
// or after a blank line, one line feed after one, two otherwise.
QString separatorBefore(QStringView before, bool isolate) {
  if (!isolate) return before.isEmpty() || before.endsWith(u'\n') ? QString() : QStringLiteral("\n");
  if (before.isEmpty() || before.endsWith(u"\n\n")) return QString();
  return before.endsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral("\n\n");
}

QString separatorAfter(QStringView after, bool isolate) {
  if (!isolate) return after.isEmpty() || after.startsWith(u'\n') ? QString() : QStringLiteral("\n");
  if (after.isEmpty() || after.startsWith(u"\n\n")) return QString();
  return after.startsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral("\n\n");
}

// A selection is taken exactly as it is, not widened to whole lines; otherwise the caret's line is
// used, or the last line without a valid selection. Example with quotes: in "a\nb" with the caret
// at 3 the line is [2, 3), the block "> b" and the lead one line feed, giving "a\n\n> b" with [3,
// 6) selected.
void applyLineBlock(MentionEditingController& c, const QString& prefix, const std::function<QString(const QString&)>& mapLine,
                    bool isolate) {
  const QString& text = c.text();
  const int n = int(text.size());
  const TextSelection s = c.selection();
  int from = 0;
  int to = 0;
  if (s.valid() && !s.collapsed() && s.end() <= n) {
    from = s.start();
    to = s.end();
  } else {
    const int caret = std::clamp(s.valid() ? s.extent : n, 0, n);
    // Caret 0 needs its own case, because lastIndexOf takes a start of -1 as the last character.
    // When nothing is found, -1 + 1 gives the start of the text.
    from = caret == 0 ? 0 : int(text.lastIndexOf(u'\n', caret - 1)) + 1;
    const qsizetype next = text.indexOf(u'\n', caret);
    to = next < 0 ? n : int(next);
  }
  QString block;
  if (to > from) {
    QStringList lines = text.mid(from, to - from).split(u'\n');
    for (QString& line : lines) line = mapLine(line);
    block = lines.join(u'\n');
  } else {
    block = prefix;
  }
  const QString before = text.left(from);
  const QString after = text.mid(to);
  const QString lead = separatorBefore(before, isolate);
  const QString next = before + lead + block + separatorAfter(after, isolate) + after;
  const int blockStart = int(before.size() + lead.size());
  const int blockEnd = blockStart + int(block.size());
  // A filled block stays selected; on an empty line the caret goes after the bare prefix, ready
  // for typing.
  c.setValue(to > from ? TextEditValue{next, blockStart, blockEnd} : TextEditValue::caretAt(next, blockEnd));
}

// The last conversion. The flag tells a stored one from the blank state, and the layouts are plain
// pointers that this struct does not own.
struct LayoutMemory {
  QString lastInput;
  QString lastOutput;
  const KeyboardLayout* lastSource = nullptr;
  const KeyboardLayout* lastTarget = nullptr;
  bool remembered = false;
};

// One memory for the whole process, shared by all controllers.
LayoutMemory& memory() {
  static LayoutMemory m;
  return m;
}

// Hooks that take the place of the real converter and input switch; an empty hook means the
// default below is used.
LayoutConversionSeam& seam() {
  static LayoutConversionSeam s;
  return s;
}

std::optional<KeyboardLayoutConversion> autoConvert(const QString& text) {
  if (seam().autoConvert) return seam().autoConvert(text);
  static const KeyboardLayoutConverter converter;
  return converter.autoConvert(text);
}

void selectInputSource(const KeyboardLayout& layout) {
  if (seam().selectInputSource) {
    seam().selectInputSource(layout);
    return;
  }
  qDebug().noquote() << QStringLiteral("[KeyboardInputSource] select %1 (%2): no input-language switch on this system")
                            .arg(layout.id, layout.script);
}

}  // namespace

// With no usable selection the markers go to the end of the text. There and at a plain caret the
// caret lands between them, but after a wrapped selection it lands behind the closer: "say hi"
// with "hi" selected and "**" gives "say **hi**" with the caret at 6 + 4 = 10.
void MessageFormatActions::wrapSelection(MentionEditingController& c, const QString& opener, const QString& closer) {
  const QString& text = c.text();
  const TextSelection s = c.selection();
  if (!s.valid() || s.end() > text.size()) {
    c.setValue(TextEditValue::caretAt(text + opener + closer, int(text.size() + opener.size())));
  } else if (s.collapsed()) {
    const int p = s.start();
    c.setValue(TextEditValue::caretAt(text.left(p) + opener + closer + text.mid(p), p + int(opener.size())));
  } else {
    const QString next = text.left(s.start()) + opener + text.mid(s.start(), s.end() - s.start()) + closer + text.mid(s.end());
    c.setValue(TextEditValue::caretAt(next, s.end() + int(opener.size() + closer.size())));
  }
}

void MessageFormatActions::prependQuote(MentionEditingController& c) {
  // An empty line gets ">" without a space, so a quote over several lines is not interrupted. The
  // true sets the block off by blank lines; a heading passes false and only gets its own line.
  applyLineBlock(
      c, QStringLiteral("> "),
      [](const QString& line) { return line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line; }, true);
}

void MessageFormatActions::prependHeading(MentionEditingController& c) {
  applyLineBlock(
      c, QStringLiteral("## "),
      [](const QString& line) { return line.isEmpty() ? QStringLiteral("##") : QStringLiteral("## ") + line; }, false);
}

// Replaces the selection, or appends when there is none. "a" with the caret at 1 and the block
// "---" gives "a\n\n---" with the caret at 6.
void MessageFormatActions::insertBlock(MentionEditingController& c, const QString& block) {
  if (block.isEmpty()) return;
  const QString& text = c.text();
  const int n = int(text.size());
  const TextSelection s = c.selection();
  const int from = s.valid() ? std::clamp(s.start(), 0, n) : n;
  const int to = s.valid() ? std::clamp(s.end(), 0, n) : n;
  const QString before = text.left(from);
  const QString after = text.mid(to);
  const QString lead = separatorBefore(before, true);
  const QString next = before + lead + block + separatorAfter(after, true) + after;
  c.setValue(TextEditValue::caretAt(next, int(before.size() + lead.size() + block.size())));
}

std::optional<QString> markdownLinkFor(const LinkInput& input) {
  const QString url = input.url.trimmed();
  if (url.isEmpty()) return std::nullopt;
  const QString label = input.label.trimmed();
  // The form of arg with two values fills both places in one pass, so a "%2" typed in the label is
  // left as it is.
  return QStringLiteral("[%1](%2)").arg(label.isEmpty() ? url : label, url);
}

QCoro::Task<> MessageFormatActions::promptInsertLink(QWidget* context, QPointer<MentionEditingController> controller) {
  if (!controller) co_return;
  // The text and selection are copied before the wait, and the link is placed by this copy.
  const TextEditValue before = controller->value();
  const TextSelection s{before.selectionStart, before.selectionEnd};
  const bool ranged = s.valid() && !s.collapsed() && s.end() <= before.text.size();
  const QString initial = ranged ? before.text.mid(s.start(), s.end() - s.start()) : QString();
  QCoro::Task<std::optional<LinkInput>> prompting = showLinkPromptSheet(context, initial);
  const std::optional<LinkInput> input = co_await std::move(prompting);
  // The controller can be destroyed while the sheet is open, in which case the QPointer is null,
  // so it is checked again after the wait.
  if (!controller || !input) co_return;
  const std::optional<QString> link = markdownLinkFor(*input);
  if (!link) co_return;
  const QString& text = before.text;
  if (!s.valid() || s.end() > text.size()) {
    controller->setValue(TextEditValue::caretAt(text + *link, int(text.size() + link->size())));
  } else {
    const QString next = text.left(s.start()) + *link + text.mid(s.end());
    controller->setValue(TextEditValue::caretAt(next, s.start() + int(link->size())));
  }
}

std::optional<KeyboardLayoutConversion> MessageFormatActions::convertSelectionLayout(
    MentionEditingController& c, std::optional<TextSelection> given) {
  const QString& text = c.text();
  const int n = int(text.size());
  if (n == 0) return std::nullopt;
  const auto ranged = [n](const std::optional<TextSelection>& s) { return s && s->valid() && !s->collapsed() && s->start() < n; };
  const TextSelection own = c.selection();
  // The given range comes first, then the controller's own selection, then the whole text. A range
  // may reach past the end, as it is clamped below, but must start inside the text.
  const std::optional<TextSelection> range = ranged(given) ? given : ranged(own) ? std::optional(own) : std::nullopt;
  const int from = range ? std::clamp(range->start(), 0, n) : 0;
  const int to = range ? std::clamp(range->end(), 0, n) : n;
  const QString source = text.mid(from, to - from);
  if (source.isEmpty()) return std::nullopt;
  LayoutMemory& m = memory();
  std::optional<KeyboardLayoutConversion> conversion;
  // Converting the last output again undoes it: if A became B, a run on B returns A with the
  // layouts exchanged. As the memory is rewritten each time, a third run gives B again.
  if (m.remembered && source == m.lastOutput) {
    conversion = KeyboardLayoutConversion{m.lastInput, m.lastTarget, m.lastSource};
  } else {
    conversion = autoConvert(source);
    if (!conversion) return std::nullopt;
  }
  m = LayoutMemory{source, conversion->text, conversion->source, conversion->target, true};
  const QString next = text.left(from) + conversion->text + text.mid(to);
  const int end = from + int(conversion->text.size());
  // A converted range stays selected, so repeating the command finds the same output and can turn
  // it back. For the whole text the caret at the end is enough.
  c.setValue(range ? TextEditValue{next, from, end} : TextEditValue::caretAt(next, end));
  if (conversion->target) selectInputSource(*conversion->target);
  return conversion;
}

void MessageFormatActions::setLayoutConversionSeam(LayoutConversionSeam s) { seam() = std::move(s); }

// After this even the last output goes through autoConvert again.
void MessageFormatActions::resetLayoutMemory() { memory() = LayoutMemory{}; }

}  // namespace app
