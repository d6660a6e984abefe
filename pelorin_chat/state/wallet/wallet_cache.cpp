/*
 * Turns a wallet state into one XML text and back, and moves that text in and out of the
 * preference store. Saving builds the document on a pool thread and stores it once the coroutine
 * resumes; loading reads and parses without leaving the calling thread. Writer and reader have to
 * agree on the element names, so a change to one needs the same change in the other. Two counters
 * shared by the saves keep their order, and a failed save or load ends as console lines.
 */
#include "state/wallet/wallet_cache.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_core_kit/stack_trace.h"
#include "errors/api_error.h"
#include "soap/soap_body.h"
#include "soap/xml_element.h"
#include "vc_app_api/vc_app_wire.h"

namespace app {

namespace {

using vcapp::CurrencyDesc;
using vcapp::InvoiceDescEx;
using vcapp::OperationDescEx;
using vcapp::PurseDescExt;

// The wrapping element takes its name from kWireName, the same name readRecords compares with.
// Operations use their own cache form, other records the general inner form.
template <class R>
void appendRecord(QString& out, const R& record) {
  out += u'<';
  out += R::kWireName;
  out += u'>';
  if constexpr (std::is_same_v<R, OperationDescEx>) {
    out += vcapp::operationCacheForm(record);
  } else {
    out += vcapp::writeInnerForm(record);
  }
  out += u"</";
  out += R::kWireName;
  out += u'>';
}

template <class List>
void appendList(QString& out, QStringView name, const List& records, qsizetype limit) {
  out += u'<';
  out += name;
  out += u'>';
  for (qsizetype i = 0; i < records.size() && i < limit; ++i) appendRecord(out, records[i]);
  out += u"</";
  out += name;
  out += u'>';
}

// Attribute names are data ("bg-color" is one), so they are written as N and V texts inside an M
// and not as element names. The currency is stored as its code text, which readArt turns back with
// currencyFromCode.
QString artText(const WalletPurseArt& art) {
  SoapBodyBuilder builder;
  builder.begin(u"PurseArt");
  for (const auto& [currency, attributes] : art) {
    builder.begin(u"Art");
    builder.text(u"Currency", currencyCode(currency));
    for (const auto& [name, value] : attributes) {
      builder.begin(u"M");
      builder.text(u"N", name);
      builder.text(u"V", value);
      builder.end();
    }
    builder.end();
  }
  builder.end();
  return builder.build().text();
}

// The first child of that name (the document's children are looked up so).
const XmlElement* childOf(const XmlElement& parent, QStringView name) { return parent.child(name); }

// A missing wrapper gives an empty list, and children with another name are skipped, so neither
// fails the read.
template <class R>
QList<R> readRecords(const XmlElement* wrapper) {
  QList<R> out;
  if (!wrapper) return out;
  for (const XmlElement& child : wrapper->children()) {
    if (child.name() == R::kWireName) out.append(vcapp::readRecord<R>(child));
  }
  return out;
}

// Unlike a missing wrapper, an Art without its Currency or an M without N or V fails the whole
// read. A repeated name or currency keeps the last one.
WalletPurseArt readArt(const XmlElement* wrapper) {
  WalletPurseArt art;
  if (!wrapper) return art;
  for (const XmlElement& entry : wrapper->children()) {
    if (entry.name() != u"Art") continue;
    const XmlElement* currency = childOf(entry, u"Currency");
    if (!currency) vcapp::missingElement(u"Currency");
    WalletAttributes attributes;
    for (const XmlElement& pair : entry.children()) {
      if (pair.name() != u"M") continue;
      const XmlElement* name = childOf(pair, u"N");
      const XmlElement* value = childOf(pair, u"V");
      if (!name) vcapp::missingElement(u"N");
      if (!value) vcapp::missingElement(u"V");
      attributes[name->text()] = value->text();
    }
    art[currencyFromCode(currency->textView())] = std::move(attributes);
  }
  return art;
}

void printFailure(const WalletConsole& console, const QString& prefix, std::exception_ptr error) {
  console(prefix + errorTextForm(error));
  console(currentStackTrace());
}

// Saves finish their text on workers, possibly out of order: an older text
// never replaces a newer one.
quint64 gSavesStarted = 0;
quint64 gNewestStored = 0;

}  // namespace

QString walletCacheKey() { return QStringLiteral("wallet_cache_v1"); }

void writeToDebugConsole(const QString& line) { qDebug().noquote() << line; }

// Runs on a worker during a save, so it must work from its argument alone. The operations kept are
// the first in the list. With 150 operations 100 are kept and HasReachedEnd is written as false
// even if the state had true; with true, paging would refuse to fetch the 50 that were cut off.
QString writeWalletCacheDocument(const WalletState& state) {
  const qsizetype kept = std::min<qsizetype>(state.operations.size(), kWalletCacheOperationLimit);
  const bool cut = kept < state.operations.size();
  QString out;
  // A rough size estimate that saves regrowing the text; a longer document still fits.
  out.reserve(1024 + 900 * (kept + state.purses.size() + state.unpaidInvoices.size()) + 300 * state.currencies.size());
  out += u"<WalletCache><HasReachedEnd>";
  out += state.hasReachedEnd && !cut ? u"true" : u"false";
  out += u"</HasReachedEnd>";
  appendList(out, u"Purses", state.purses, state.purses.size());
  out += u"<Currencies>";
  for (const auto& [type, currency] : state.currencies) appendRecord(out, currency);
  out += u"</Currencies>";
  out += artText(state.purseArt);
  appendList(out, u"Operations", state.operations, kept);
  appendList(out, u"Invoices", state.unpaidInvoices, state.unpaidInvoices.size());
  out += u"</WalletCache>";
  return out;
}

// The element pointers used here point into root, so it has to live until the last of them is
// read.
std::optional<WalletState> readWalletCacheDocument(const QString& text) {
  const XmlElement root = parseXmlDocument(text.toUtf8());
  WalletState state;
  state.purses = readRecords<PurseDescExt>(childOf(root, u"Purses"));
  for (const CurrencyDesc& currency : readRecords<CurrencyDesc>(childOf(root, u"Currencies"))) {
    state.currencies[currency.type] = currency;
  }
  state.purseArt = readArt(childOf(root, u"PurseArt"));
  state.operations = readRecords<OperationDescEx>(childOf(root, u"Operations"));
  state.unpaidInvoices = readRecords<InvoiceDescEx>(childOf(root, u"Invoices"));
  // Currencies, art or invoices alone do not count as a cached wallet; the caller then fetches as
  // if nothing were stored.
  if (state.purses.isEmpty() && state.operations.isEmpty()) return std::nullopt;
  const XmlElement* end = childOf(root, u"HasReachedEnd");
  state.hasReachedEnd = end && end->textView() == u"true";
  // A page request does not outlive the process, so a restored state must not claim that one is
  // running.
  state.loadingMore = false;
  return state;
}

// Takes the state by value: the worker gets its own copy while the wallet goes on changing. The
// sequence number is drawn before the first suspension, so it follows the order of the calls.
QCoro::Task<> saveWalletCache(PreferenceStore& preferences, WalletState state, WalletConsole console) {
  const quint64 sequence = ++gSavesStarted;
  try {
    QFuture<QString> building = QtConcurrent::run(writeWalletCacheDocument, std::move(state));
    const QString text = co_await building;
    // If saves 1 and 2 run and 2 finishes first, gNewestStored is 2 and save 1 ends here without
    // storing.
    if (sequence < gNewestStored) co_return;
    gNewestStored = sequence;
    QCoro::Task<> storing = preferences.setString(walletCacheKey(), text);
    co_await std::move(storing);
  } catch (...) {
    printFailure(console, QStringLiteral("[WalletCache] save error: "), std::current_exception());
  }
}

// An absent text and an empty one both mean no cache and print nothing; a text that does not read
// prints a line and gives none as well, so the caller falls back to the network.
QCoro::Task<std::optional<WalletState>> loadWalletCache(PreferenceStore& preferences, WalletConsole console) {
  const std::optional<QString> text = preferences.getString(walletCacheKey());
  if (!text || text->isEmpty()) co_return std::nullopt;
  try {
    co_return readWalletCacheDocument(*text);
  } catch (...) {
    printFailure(console, QStringLiteral("[WalletCache] load error: "), std::current_exception());
  }
  co_return std::nullopt;
}

// Has no catch of its own, unlike saving and loading: a failed removal reaches whoever awaits it.
QCoro::Task<> clearWalletCache(PreferenceStore& preferences) {
  QCoro::Task<> removing = preferences.remove(walletCacheKey());
  co_await std::move(removing);
}

}  // namespace app
