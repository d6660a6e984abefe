// The cached wallet document: its exact text, what it keeps, and how it
// reads back.

#include <QStringList>
#include <gtest/gtest.h>

#include "state/wallet/wallet_cache.h"
#include "testing/in_memory_preference_store.h"
#include "wallet_test_support.h"

namespace app {
namespace {

using namespace wallet_test;
using testing_support::InMemoryPreferenceStore;
using testing_support::runTask;
using vcapp::FxCurrencyType;

// A state with one item of each kind, whose values are picked to show up formatting and escaping
// in the document. It must stay in step with kGolden, which is its exact text.
WalletState sampleState() {
  WalletState state;
  vcapp::PurseDescExt p = purse(FxCurrencyType::fxe, 1234.5);
  p.number = QString("P1");
  // The microseconds do not fit in three digits, so the document writes all six: .123456Z.
  p.lastTranDate = ApiDateTime::utcFromFields({2024, 5, 1, 10, 0, 0, 123456});
  p.meta = vcapp::NameAndValueList{{.name = QString("k"), .value = QString("v")}};
  // The ampersand has to be written as an entity and read back as a plain character.
  p.currencyName = QString("Euro & Co");
  state.purses = {p};
  state.currencies[FxCurrencyType::fxe] = {.id = 1,
                                           .type = FxCurrencyType::fxe,
                                           .alias = QString("EUR"),
                                           .commissionPercent = 0.5,
                                           .maxCommission = 100,
                                           .weight = 2,
                                           .minAmountToSend = 0.01};
  state.purseArt[FxCurrencyType::fxe] = {{"bg-color", "#326AFB"}};
  vcapp::OperationDescEx op = operation(7, true, vcapp::OperationDirection::out);
  // This currency is written in capitals as TRY, while fxe and fxd are written in lower case, so
  // the text cannot be derived by one case rule.
  op.currency = FxCurrencyType::try_;
  // Angle brackets here and both kinds of quote in the description cover the remaining escapes.
  op.purseSrc = QString("A<B>");
  op.amount = 12.5;
  op.desc = QString("it's \"quoted\"");
  op.created = ApiDateTime::utcFromFields({2024, 5, 1, 10, 0, 0, 0});
  // Half a second is written as .500Z and the zero fraction above as .000Z: three digits are used
  // when they are enough.
  op.updated = ApiDateTime::utcFromFields({2024, 5, 1, 10, 0, 1, 500000});
  op.refType = 1;
  op.refId = 2;
  op.protectionType = vcapp::ProtectionTypes::codeLocked;
  op.protectionState = vcapp::ProtectionStates::locked;
  op.protectionPeriod = 3;
  // Set only to prove that it is left out: the code must not reach the stored text.
  op.protectionPin = QString("9999");
  state.operations = {op};
  const ApiDateTime day = ApiDateTime::utcFromFields({2024, 6, 2, 0, 0, 0, 0});
  // The fields not set here, such as the protection type and the transaction id, still appear in
  // the document with their defaults, None and 0.
  state.unpaidInvoices = {{.id = 5,
                           .amount = 100,
                           .created = day,
                           .updated = day,
                           .expired = day,
                           .status = vcapp::InvoiceStatus::open,
                           .currency = FxCurrencyType::fxd,
                           .orderId = 1,
                           .direction = vcapp::InvoiceDirection::in}};
  state.hasReachedEnd = true;
  return state;
}

// The exact text for sampleState(). Fields inside a record are each followed by a line break, but
// the sections and the art entries are not. Whole amounts keep one decimal, so 100 becomes 100.0,
// while counts and ids are written as plain integers. A change of field order, number format or
// spacing breaks the comparison, and documents already stored have the old form, so reading them
// needs thought as well.
const char* kGolden =
    "<WalletCache><HasReachedEnd>true</HasReachedEnd>"
    "<Purses><PurseDescExt><Currency>fxe</Currency>\n<Number>P1</Number>\n<Amount>1234.5</Amount>\n"
    "<LastTranDate>2024-05-01T10:00:00.123456Z</LastTranDate>\n"
    "<Meta>\n<NameAndValue><Name>k</Name>\n<Value>v</Value>\n<Tag>0</Tag>\n</NameAndValue>\n</Meta>\n"
    "<CurrencyName>Euro &amp; Co</CurrencyName>\n</PurseDescExt></Purses>"
    "<Currencies><CurrencyDesc><Id>1</Id>\n<Type>fxe</Type>\n<Alias>EUR</Alias>\n"
    "<CommissionPercent>0.5</CommissionPercent>\n<MinCommission>0.0</MinCommission>\n"
    "<MaxCommission>100.0</MaxCommission>\n<Weight>2</Weight>\n<MinAmountToSend>0.01</MinAmountToSend>\n"
    "</CurrencyDesc></Currencies>"
    "<PurseArt><Art><Currency>fxe</Currency><M><N>bg-color</N><V>#326AFB</V></M></Art></PurseArt>"
    "<Operations><OperationDescEx><Id>7</Id>\n<Currency>TRY</Currency>\n<PurseSrc>A&lt;B&gt;</PurseSrc>\n"
    "<Amount>12.5</Amount>\n<Commission>0.0</Commission>\n<Desc>it&apos;s &quot;quoted&quot;</Desc>\n"
    "<Unread>true</Unread>\n<Created>2024-05-01T10:00:00.000Z</Created>\n"
    "<Updated>2024-05-01T10:00:01.500Z</Updated>\n<InvoiceId>0</InvoiceId>\n<RefType>1</RefType>\n"
    "<RefId>2</RefId>\n<ProtectionType>CodeLocked</ProtectionType>\n<ProtectionState>Locked</ProtectionState>\n"
    "<ProtectionPeriod>3</ProtectionPeriod>\n<Direction>Out</Direction>\n</OperationDescEx></Operations>"
    "<Invoices><InvoiceDescEx><Id>5</Id>\n<Amount>100.0</Amount>\n<Created>2024-06-02T00:00:00.000Z</Created>\n"
    "<Updated>2024-06-02T00:00:00.000Z</Updated>\n<Expired>2024-06-02T00:00:00.000Z</Expired>\n"
    "<Status>Open</Status>\n<Currency>fxd</Currency>\n<OrderId>1</OrderId>\n<ProtectionPeriod>0</ProtectionPeriod>\n"
    "<ProtectionType>None</ProtectionType>\n<FxTranId>0</FxTranId>\n<Direction>In</Direction>\n"
    "</InvoiceDescEx></Invoices></WalletCache>";

TEST(WalletCacheDocument, goldenTextAndRoundTripWithoutTheProtectionCode) {
  const WalletState state = sampleState();
  const QString text = writeWalletCacheDocument(state);
  EXPECT_EQ(text, QString::fromUtf8(kGolden));
  // Checked apart from the golden text, so the rule still holds if that text is ever regenerated.
  EXPECT_FALSE(text.contains("9999"));

  WalletState expected = state;
  // The protection code is the one thing lost on the way; all else must compare equal.
  expected.operations[0].protectionPin.reset();
  const std::optional<WalletState> back = readWalletCacheDocument(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, expected);  // escaped texts and microseconds come back unchanged
}

TEST(WalletCacheDocument, keepsTheNewestHundredOperations) {
  struct Case {
    int count;
    bool reachedEnd;
    qsizetype kept;
    const char* written;
  };
  // With 101 operations one is dropped, so the cached list no longer reaches the end and the flag
  // is written as false although the state said true. With exactly 100 nothing is dropped and true
  // stands. A short list does not turn false into true.
  const Case cases[] = {{101, true, 100, "false"}, {100, true, 100, "true"}, {3, false, 3, "false"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    WalletState state;
    state.operations = operations(c.count, 1);
    state.hasReachedEnd = c.reachedEnd;
    const QString text = writeWalletCacheDocument(state);
    EXPECT_TRUE(text.contains(QString("<HasReachedEnd>%1</HasReachedEnd>").arg(c.written)));
    const std::optional<WalletState> back = readWalletCacheDocument(text);
    // Stops the test here on an empty result, since the lines below dereference it.
    ASSERT_TRUE(back);
    ASSERT_EQ(back->operations.size(), c.kept);
    // The first operation has the highest id, equal to the count, so for 101 the cut was made at
    // the far end of the list.
    EXPECT_EQ(back->operations.first().id, c.count);  // the newest stay
    EXPECT_EQ(back->hasReachedEnd, QString(c.written) == "true");
  }
}

TEST(WalletCacheDocument, readingRules) {
  // A purse with only a currency, an amount and a date is enough to be read. The refusals below
  // that include it must therefore come from the art that follows it.
  const QString purseXml =
      "<Purses><PurseDescExt><Currency>fxe</Currency><Amount>1</Amount>"
      "<LastTranDate>2024-01-01T00:00:00</LastTranDate></PurseDescExt></Purses>";
  // Any root name; "True" is not "true"; unknown codes read as unknown.
  const auto loose = readWalletCacheDocument(
      "<Other><HasReachedEnd>True</HasReachedEnd>"
      "<Purses><PurseDescExt><Currency>zzz</Currency><Amount>1</Amount>"
      "<LastTranDate>2024-01-01T00:00:00</LastTranDate></PurseDescExt></Purses>"
      "<PurseArt><Art><Currency>zzz</Currency><M><N>a</N><V>1</V></M><M><N>a</N><V>2</V></M></Art></PurseArt>"
      "</Other>");
  ASSERT_TRUE(loose);
  // The flag is matched exactly, so a capital letter makes it false instead of failing the load.
  EXPECT_FALSE(loose->hasReachedEnd);
  EXPECT_EQ(loose->purses[0].currency, FxCurrencyType::unknown);
  // A time without a zone mark is taken as UTC.
  EXPECT_EQ(loose->purses[0].lastTranDate, ApiDateTime::utcFromFields({2024, 1, 1, 0, 0, 0, 0}));
  // The name a occurs twice, with 1 and then 2, and the later value wins.
  EXPECT_EQ(loose->purseArt.at(FxCurrencyType::unknown).at("a"), "2");

  // Neither purses nor operations: none, whatever else is there.
  EXPECT_FALSE(readWalletCacheDocument(
      "<WalletCache><HasReachedEnd>true</HasReachedEnd><Purses></Purses><Currencies><CurrencyDesc><Id>1</Id>"
      "<Type>fxe</Type><CommissionPercent>0</CommissionPercent><MinCommission>0</MinCommission>"
      "<MaxCommission>0</MaxCommission><Weight>0</Weight><MinAmountToSend>0</MinAmountToSend></CurrencyDesc>"
      "</Currencies><Operations></Operations><Invoices>" +
      QString(kGolden).section("<Invoices>", 1, 1).section("</Invoices>", 0, 0) + "</Invoices></WalletCache>"));

  // Unreadable documents fail the whole load.
  const QStringList unreadable = {
      "<WalletCache>" + purseXml + "<PurseArt><Art><Currency>fxe</Currency><M><N>a</N></M></Art></PurseArt></WalletCache>",
      "<WalletCache>" + purseXml + "<PurseArt><Art><M><N>a</N><V>b</V></M></Art></PurseArt></WalletCache>",
      "<WalletCache><Purses><PurseDescExt><Currency>fxe</Currency><Amount>x</Amount>"
      "<LastTranDate>2024-01-01T00:00:00</LastTranDate></PurseDescExt></Purses></WalletCache>",
      "<WalletCache><Purses><PurseDescExt><Currency>fxe</Currency><Amount>1</Amount></PurseDescExt></Purses>"
      "</WalletCache>",
      "<WalletCache><Purses>",
      "<!DOCTYPE x [<!ENTITY e \"e\">]><WalletCache/>",
  };
  // In order: an art pair without its value, art without a currency, an amount that is not a
  // number, a purse without its date, a text that breaks off, and a document type declaration. One
  // bad record is enough to refuse the whole document; the reader does not skip it and return the
  // rest.
  for (const QString& text : unreadable) {
    SCOPED_TRACE(text.toStdString());
    // The kind of exception is left open, because the refusals do not all share one type.
    EXPECT_ANY_THROW(readWalletCacheDocument(text));
  }
}

// Runs the store functions in sequence on one in-memory store, so each step starts from what the
// previous one left under the key.
TEST(WalletCacheStore, savesLoadsAndClears) {
  InMemoryPreferenceStore preferences;
  QStringList console;
  // Collects the console lines in a list held by reference, which has to outlive each call that is
  // given this function.
  const WalletConsole toList = [&console](const QString& line) { console << line; };
  // Nothing has been saved yet, and that loads as none without an exception.
  EXPECT_FALSE(runTask(loadWalletCache(preferences, toList)));

  runTask(saveWalletCache(preferences, sampleState(), toList));
  // The document is stored as it is written, with nothing added around it.
  EXPECT_EQ(preferences.getString("wallet_cache_v1"), QString::fromUtf8(kGolden));
  const std::optional<WalletState> loaded = runTask(loadWalletCache(preferences, toList));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->operations[0].protectionPin, std::nullopt);

  // A failed write keeps the previous text and only tells the console.
  preferences.failAll = true;
  // A different amount, 1 instead of 1234.5, makes sure that an overwritten text would no longer
  // equal the golden one.
  WalletState other = sampleState();
  other.purses[0].amount = 1;
  // The failure must not leave this call as an exception, or the test would end here.
  runTask(saveWalletCache(preferences, other, toList));
  // Indexing an empty list is not allowed, so the test stops here if no line came. That the first
  // line is the save error also shows that the earlier load and saves printed nothing.
  ASSERT_FALSE(console.isEmpty());
  EXPECT_TRUE(console[0].startsWith("[WalletCache] save error: ")) << console[0].toStdString();
  preferences.failAll = false;
  EXPECT_EQ(preferences.getString("wallet_cache_v1"), QString::fromUtf8(kGolden));

  // An unreadable text loads as none, with a console line.
  console.clear();
  // Written straight into the store, since a save would only produce a complete document.
  runTask(preferences.setString("wallet_cache_v1", "<WalletCache><Purses>"));
  // The reader throws on this text, as the reading rules above show; the load turns that into none
  // and a console line.
  EXPECT_FALSE(runTask(loadWalletCache(preferences, toList)));
  ASSERT_FALSE(console.isEmpty());
  EXPECT_TRUE(console[0].startsWith("[WalletCache] load error: "));

  runTask(clearWalletCache(preferences));
  // The key itself is gone, not merely set to an empty text.
  EXPECT_FALSE(preferences.contains("wallet_cache_v1"));
}

}  // namespace
}  // namespace app
