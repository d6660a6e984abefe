// Reply readers: the shared reading rules as tables, and the records of each
// group of operations.
#include "errors/api_error.h"
#include "vc_app_test_support.h"

namespace app::vcapp::test {
namespace {

// Message elements shared by the tests, without an Id. Some tests cut out or replace the Starred
// part by its exact text, and QString's replace and remove do nothing when the text is not found,
// so a change here must be matched there.
const char* kMessage =
    "<State>Read</State><Status>Updated</Status><Created>2024-05-01T10:00:00</Created>"
    "<Updated>2024-05-01T10:00:01Z</Updated><Starred>false</Starred>";

// Builds a ChatInfo that reads without error, so that a test can vary one thing. The extra
// elements go last, after the required ones; readonly can be swapped for another text.
QString chatInfo(const QString& extra, const QString& readonly = "<Readonly>true</Readonly>") {
  return "<ChatInfo><Id>c1</Id><Type>P2P</Type>" + readonly +
         "<UnreadCount>2</UnreadCount><UnreadReactionCount>0</UnreadReactionCount>" + extra + "</ChatInfo>";
}

// Parses the text as a document and reads its root as the record. The root's name does not matter:
// tests below use R, T and X as well as the real names.
template <class R>
R readFrom(const QString& xml) {
  return readRecord<R>(parseXmlDocument(xml.toUtf8()));
}

// Only "1" and "true" in any letter case are true. Other text, the empty one included, is false
// and not an error; an element that is missing altogether does fail, as tested further down.
TEST(ReaderRules, truthValues) {
  struct Case {
    const char* text;
    bool value;
  };
  // The last case has a leading space: the text is compared untrimmed, so " true" is false.
  for (const auto& c : {Case{"true", true}, Case{"TRUE", true}, Case{"tRuE", true}, Case{"1", true},
                        Case{"0", false}, Case{"false", false}, Case{"yes", false}, Case{"", false},
                        Case{" true", false}}) {
    const auto info = readFrom<ChatInfo>(chatInfo("", QString("<Readonly>%1</Readonly>").arg(c.text)));
    EXPECT_EQ(info.readonly, c.value) << c.text;
  }
}

// Text that names no choice exactly gives the type's default instead of failing, so a value the
// client does not know does not make the reply unreadable.
TEST(ReaderRules, choicesAreCaseSensitiveWithDefault) {
  struct Case {
    const char* text;
    ChatType type;
  };
  // "p2p" differs from "P2P" by case alone and still becomes unknown.
  for (const auto& c : {Case{"P2P", ChatType::p2P}, Case{"p2p", ChatType::unknown}, Case{"AiBot", ChatType::aiBot},
                        Case{"Gossip", ChatType::unknown}, Case{"", ChatType::unknown}}) {
    const auto info = readFrom<ChatInfo>(
        QString("<ChatInfo><Type>%1</Type><Readonly>0</Readonly><UnreadCount>0</UnreadCount>"
                "<UnreadReactionCount>0</UnreadReactionCount></ChatInfo>")
            .arg(c.text));
    EXPECT_EQ(info.type, c.type) << c.text;
  }
  // The enumerator ends in an underscore because try is a C++ keyword; the text on the wire is
  // plain TRY.
  EXPECT_EQ(choiceFromText<FxCurrencyType>(u"TRY"), FxCurrencyType::try_);
  EXPECT_EQ(choiceFromText<FxCurrencyType>(u"try"), FxCurrencyType::unknown);
  EXPECT_EQ(choiceFromText<HistoryRecordKind>(u"Call"), HistoryRecordKind::call);
  // The default is chosen per type and need not be unknown: an unlisted history kind becomes
  // invite.
  EXPECT_EQ(choiceFromText<HistoryRecordKind>(u"Meeting"), HistoryRecordKind::invite);
  // An unlisted button action becomes cancel, so it is never taken for submit or finish.
  EXPECT_EQ(choiceFromText<EButtonAction>(u"Explode"), EButtonAction::cancel);
}

// A nil attribute is recognised by its local name, whatever the prefix or namespace, and counts
// when it is "true" or "1". With nil="false" the text is read as usual, and an absent element
// gives the same empty optional as a nil one.
TEST(ReaderRules, nillableDates) {
  struct Case {
    const char* element;
    bool present;
  };
  for (const auto& c : {
           Case{"<ClearedAt xsi:nil=\"true\" xmlns:xsi=\"urn:x\"/>", false},
           Case{"<ClearedAt i:nil=\"1\" xmlns:i=\"urn:x\"/>", false},
           Case{"<ClearedAt nil=\"false\">2024-05-01T10:00:00</ClearedAt>", true},
           Case{"<ClearedAt>2024-05-01T10:00:00</ClearedAt>", true},
           Case{"", false},
       }) {
    const auto info = readFrom<ChatInfo>(chatInfo(c.element));
    EXPECT_EQ(info.clearedAt.has_value(), c.present) << c.element;
    if (c.present) {
      // The input has no zone and is taken as UTC, so the hour stays 10.
      EXPECT_EQ(formatDateTime(*info.clearedAt), "2024-05-01T10:00:00.000Z");
    }
  }
  // A nil date that is not nillable is read as usual and fails on its empty text.
  EXPECT_THROW(readFrom<ChatMessageReaction>(
                   "<R><Created xsi:nil=\"true\" xmlns:xsi=\"urn:x\"/><Updated>2024-05-01T10:00:00</Updated></R>"),
               FormatError);
}

// What the record writer writes for a date reads back to it, years before 0 included.
TEST(ReaderRules, writtenDatesReadBack) {
  // Covers microseconds, a negative year, year 0 and a signed six-digit year, which a plain
  // four-digit date format would not handle.
  for (const char* text : {"2024-05-01T10:00:00.000123Z", "-0224-05-01T10:00:00Z", "0000-01-01T00:00:00Z",
                           "+012345-05-01T10:00:00Z"}) {
    const ApiDateTime read = parseApiDateTimeUtc(QString::fromUtf8(text));
    const QString written = formatDateTime(read);
    // Instants are compared, not texts, since the writer may spell a date differently: a whole
    // second, for example, is written with ".000".
    EXPECT_EQ(parseApiDateTimeUtc(written).microsecondsSinceEpoch(), read.microsecondsSinceEpoch())
        << text << " -> " << written.toStdString();
  }
}

// Keeps three states apart: an absent element gives an empty optional, an empty element gives an
// empty list or string, and a filled one gives its content.
TEST(ReaderRules, listsAndTexts) {
  const auto bare = readFrom<ChatInfo>(chatInfo(""));
  EXPECT_FALSE(bare.users.has_value());
  EXPECT_FALSE(bare.name.has_value());
  const auto empty = readFrom<ChatInfo>(chatInfo("<Users/><Name></Name>"));
  // A fatal check, because the next line dereferences the optional.
  ASSERT_TRUE(empty.users.has_value());
  EXPECT_TRUE(empty.users->isEmpty());
  // An optional without a value never equals a QString, so this also proves that the name is
  // present.
  EXPECT_EQ(empty.name, QString());
  // The name's text is gathered from all its parts: "A & " from the escaped text, "B" from inside
  // the nested element and "<c>" from the CDATA section. The later Name is ignored, and so is the
  // Other element between the users.
  const auto full = readFrom<ChatInfo>(chatInfo(
      "<Name>A &amp; <b>B</b><![CDATA[<c>]]></Name><Users><ChatUser><Id>u1</Id><Online>1</Online></ChatUser>"
      "<Other/><ChatUser><Online>x</Online></ChatUser></Users><Name>second</Name>"));
  EXPECT_EQ(full.name, QString("A & B<c>"));
  ASSERT_EQ(full.users->size(), 2);
  EXPECT_EQ(full.users->at(0).id, QString("u1"));
  EXPECT_TRUE(full.users->at(0).online);
  // A user without an Id is still read and keeps its place in the list; its Online of "x" is
  // merely false.
  EXPECT_FALSE(full.users->at(1).id.has_value());
}

// A record with a required element missing or malformed fails as a whole. This is stricter than
// the rule for unlisted text: an empty Type reads as unknown, but no Type at all is an error.
TEST(ReaderRules, missingOrMalformedRequiredElementsFail) {
  struct Case {
    const char* what;
    QString xml;
  };
  // The third case edits the exact text "<UnreadCount>2<" that chatInfo writes. The last shows
  // that an optional record, once present, must be complete.
  const Case cases[] = {
      {"no Readonly", "<ChatInfo><Type>P2P</Type><UnreadCount>0</UnreadCount><UnreadReactionCount>0</UnreadReactionCount></ChatInfo>"},
      {"no Type", "<ChatInfo><Readonly>1</Readonly><UnreadCount>0</UnreadCount><UnreadReactionCount>0</UnreadReactionCount></ChatInfo>"},
      {"count not a number", chatInfo("").replace("<UnreadCount>2<", "<UnreadCount>two<")},
      {"bad message in LastMessage", chatInfo("<LastMessage><State>Read</State></LastMessage>")},
  };
  // Any exception type passes here; the type and message for a missing element are checked in a
  // later test.
  for (const auto& c : cases) EXPECT_ANY_THROW(readFrom<ChatInfo>(c.xml)) << c.what;
}

// Servers may add or reorder elements without breaking the reader: unknown names such as Extra are
// skipped, and of repeated names the first in the document wins.
TEST(ReaderRules, elementsInAnyOrderAndTheFirstOfEachNameCounts) {
  const auto m = readFrom<ChatMessage>(
      "<ChatMessage><Starred>1</Starred><Extra>x</Extra><Updated>2024-05-01T10:00:01Z</Updated>"
      "<Created>2024-05-01T10:00:00</Created><Status>Updated</Status><State>Read</State><Id>first</Id>"
      "<Text>t</Text><Id>second</Id><Starred>0</Starred><State>Created</State></ChatMessage>");
  EXPECT_EQ(m.id, QString("first"));
  EXPECT_EQ(m.text, QString("t"));
  EXPECT_FALSE(m.type.has_value());
  // The document also holds a later State of Created and a later Starred of 0; neither replaces
  // the first value.
  EXPECT_EQ(m.state, ChatMessageState::read);
  EXPECT_EQ(m.status, ChatMessageStatus::updated);
  EXPECT_TRUE(m.starred);
  EXPECT_EQ(formatDateTime(m.updated), "2024-05-01T10:00:01.000Z");
  // Elements are read in the record's order: of two missing ones, the first is reported.
  try {
    // Both State and Created are missing here, and the error names State.
    readFrom<ChatMessage>("<ChatMessage><Starred>1</Starred><Status>Updated</Status>"
                          "<Updated>2024-05-01T10:00:01Z</Updated></ChatMessage>");
    // Reached only if nothing was thrown.
    FAIL();
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "Missing element: State");
  }
}

// Nests m3 in m2 in m1 and reads the deepest one through both optionals, which shows that a
// forwarded message is read by the same rules as the outer one.
TEST(MessageReader, forwardsToAnyDepthAndStateDefaults) {
  const QString inner = QString("<ForwardedMessage><Id>m3</Id>%1</ForwardedMessage>").arg(kMessage);
  // Passing both texts to one arg call fills the two places in a single pass, so nothing inside
  // the inserted XML is taken for a placeholder.
  const QString middle = QString("<ForwardedMessage><Id>m2</Id>%1%2</ForwardedMessage>").arg(kMessage, inner);
  const auto m = readFrom<ChatMessage>(
      QString("<ChatMessage><Id>m1</Id><State>Sent</State><Status>Deleted</Status><Created>2024-05-01T10:00:00+02:00</Created>"
              "<Updated>2024-05-01T10:00:00</Updated><Starred>TRUE</Starred>%1"
              "<Reactions><ChatMessageReaction><Symbol>x</Symbol><Created>2024-05-01T10:00:00</Created>"
              "<Updated>2024-05-01T10:00:00</Updated></ChatMessageReaction></Reactions></ChatMessage>")
          .arg(middle));
  // "Sent" is not among the states the reader knows, so it gives this type's default.
  EXPECT_EQ(m.state, ChatMessageState::undefined);
  EXPECT_EQ(m.status, ChatMessageStatus::deleted);
  EXPECT_TRUE(m.starred);
  // The offset is applied: 10:00 at +02:00 is 08:00 UTC.
  EXPECT_EQ(formatDateTime(m.created), "2024-05-01T08:00:00.000Z");
  ASSERT_TRUE(m.forwardedMessage && m.forwardedMessage->forwardedMessage);
  EXPECT_EQ(m.forwardedMessage->forwardedMessage->id, QString("m3"));
  EXPECT_EQ(m.forwardedMessage->forwardedMessage->state, ChatMessageState::read);
  ASSERT_EQ(m.reactions->size(), 1);
  EXPECT_EQ(m.reactions->front().symbol, QString("x"));
  // A deep forward without Starred fails the whole message.
  EXPECT_ANY_THROW(readFrom<ChatMessage>(
      QString("<ChatMessage>%1<ForwardedMessage>%2</ForwardedMessage></ChatMessage>")
          .arg(kMessage, QString(kMessage).remove("<Starred>false</Starred>"))));
}

TEST(MessageReader, starredTexts) {
  struct Case {
    const char* text;
    bool starred;
  };
  for (const auto& c : {Case{"1", true}, Case{"True", true}, Case{"0", false}, Case{"no", false}}) {
    // Only the opening tag and its value are replaced and the closing tag stays, so "1" gives
    // <Starred>1</Starred>.
    const auto m = readFrom<ChatMessage>(
        QString("<ChatMessage>%1</ChatMessage>").arg(QString(kMessage).replace("<Starred>false", QString("<Starred>") + c.text)));
    EXPECT_EQ(m.starred, c.starred) << c.text;
  }
}

// The mapping's entries are optional one by one: with only UploadId given, the others stay empty
// instead of failing the ticket.
TEST(TicketReader, mappingWithOnlyUploadId) {
  const auto t = readFrom<FileUploadTicket>(
      "<T><MaxBytes>100</MaxBytes><ResponseMapping><UploadId>upload_id</UploadId></ResponseMapping></T>");
  ASSERT_TRUE(t.responseMapping);
  EXPECT_EQ(t.responseMapping->uploadId, QString("upload_id"));
  EXPECT_FALSE(t.responseMapping->fileId || t.responseMapping->url || t.responseMapping->originalFilename ||
               t.responseMapping->contentType || t.responseMapping->byteSize);
  EXPECT_FALSE(t.headers.has_value());
}

using Replies = VcAppFixture;

// No reply is scripted, so the transport answers with the result element alone. Records missing
// from the reply become empty optionals, and the result code is still read.
TEST_F(Replies, missingReplyFieldsAreNull) {
  EXPECT_FALSE(run(api.getChatList()).list.has_value());
  EXPECT_FALSE(run(api.sendChatMessage("c", "t", "u")).message.has_value());
  EXPECT_FALSE(run(api.joinRoom("r")).options.has_value());
  EXPECT_FALSE(run(api.finishWizard({})).output.has_value());
  EXPECT_EQ(run(api.deleteChat("c")).result, 0);
}

TEST_F(Replies, accountAndUsers) {
  // An internal id that is not a number fails the call; the next assignment replaces this script
  // for the same operation.
  transport->replies["GetAccountInfo"] = "<internalId>x1</internalId>";
  EXPECT_ANY_THROW(run(api.getAccountInfo()));
  transport->replies["GetAccountInfo"] =
      "<info><Id>fx-1</Id><HasApp>true</HasApp><HasMeInContacts>0</HasMeInContacts><IsTester>0</IsTester>"
      "<Meta><NameAndValue><Name>hv.address</Name><Value>pipe</Value><Tag>0</Tag></NameAndValue></Meta></info>"
      "<internalId>42</internalId>";
  const auto account = run(api.getAccountInfo());
  EXPECT_EQ(account.internalId, 42);
  // Roles are not in the reply, which is no error.
  EXPECT_FALSE(account.roles.has_value());
  EXPECT_EQ(account.info->meta->front().value, QString("pipe"));

  transport->replies["GetLastActivityDate"] = "<date>2024-05-01T10:00:00</date><isOnline>1</isOnline>";
  EXPECT_TRUE(run(api.getLastActivityDate("u")).isOnline);
  // The info holds an Id and nothing else. A record that is present but incomplete fails the reply
  // instead of counting as absent; the BlockUser message below does the same.
  transport->replies["DecodeUserInfo"] = "<info><Id>abc</Id></info>";
  EXPECT_ANY_THROW(run(api.decodeUserInfo("e")));
  transport->replies["BlockUser"] = "<message><Title>t</Title></message>";
  EXPECT_ANY_THROW(run(api.blockUser("u")));
}

// The service may answer a search with somebody else. The reply then still carries that user in
// info, but userAskedFor is empty, so a caller who wants the person searched for must use the
// latter.
TEST_F(Replies, findUserIsTakenOnlyForTheUserAskedFor) {
  const QString user = "<info><Id>%1</Id><HasApp>1</HasApp><HasMeInContacts>0</HasMeInContacts><IsTester>0</IsTester></info>";
  transport->replies["FindUser"] = user.arg("Bob");
  // " bob " matches the id "Bob": surrounding spaces and letter case do not count.
  auto reply = run(api.findUser(" bob "));
  EXPECT_EQ(reply.userAskedFor()->id, QString("Bob"));
  transport->replies["FindUser"] = user.arg("mallory");
  reply = run(api.findUser("bob"));
  EXPECT_TRUE(reply.info.has_value());
  EXPECT_FALSE(reply.userAskedFor().has_value());
}

TEST_F(Replies, linksAndRooms) {
  // Options come without a WssServer, which stays empty, and with an empty IceServers, which
  // becomes an empty list.
  transport->replies["ProcessApplicationLink"] =
      "<action><Kind>JoinRoom</Kind><RoomId>r1</RoomId><Options><IceServers/><CallTimeout>30</CallTimeout></Options></action>";
  auto action = run(api.processApplicationLink("l")).action;
  EXPECT_EQ(action->kind, ApplicationLinkKind::joinRoom);
  EXPECT_FALSE(action->options->wssServer.has_value());
  EXPECT_TRUE(action->options->iceServers->isEmpty());
  // The wrong letter case makes the kind unknown, so the link is not taken for a room to join.
  transport->replies["ProcessApplicationLink"] = "<action><Kind>joinroom</Kind></action>";
  EXPECT_EQ(run(api.processApplicationLink("l")).action->kind, ApplicationLinkKind::unknown);

  // The placeholder is the invite's State, filled in once and left out once below.
  const QString invite =
      "<HistoryRecord><Kind>Party</Kind><Date>2024-05-01T10:00:00</Date><Invite><Transport>Sms</Transport>%1"
      "<Created>2024-05-01T10:00:00</Created><Updated>2024-05-01T10:00:00</Updated></Invite></HistoryRecord>";
  // "Party" is no listed kind and falls back to invite. State, unlike Kind and Transport, is kept
  // as plain text, so "Whatever" survives unchanged.
  transport->replies["GetHistoryFirstPage"] = "<list>" + invite.arg("<State>Whatever</State>") + "</list>";
  const auto list = run(api.getHistoryFirstPage()).list;
  EXPECT_EQ(list->front().kind, HistoryRecordKind::invite);
  EXPECT_EQ(list->front().invite->transport, InviteTransport::sms);
  EXPECT_EQ(list->front().invite->state, "Whatever");
  // One invite without a State fails the whole page, not just its own entry.
  transport->replies["GetHistoryFirstPage"] = "<list>" + invite.arg("") + "</list>";
  EXPECT_ANY_THROW(run(api.getHistoryFirstPage()));
}

// Templates in two levels: the field goes into the form, and CausesUpdate into the field, so the
// two UpdatePage replies differ in that element alone.
TEST_F(Replies, wizard) {
  const QString field =
      "<FormField><Id>f</Id><Required>1</Required><Skippable>0</Skippable>%1</FormField>";
  const QString form = "<output><Form><StepNo>1</StepNo><Fields>%1</Fields><Buttons><Primary><Action>Boom</Action>"
                       "<Enabled>1</Enabled><Visible>1</Visible></Primary></Buttons></Form></output>";
  transport->replies["UpdatePage"] = form.arg(field.arg("<CausesUpdate>true</CausesUpdate>"));
  const auto output = run(api.updatePage({})).output;
  EXPECT_TRUE(output->form->fields->front().causesUpdate);
  EXPECT_EQ(output->form->buttons->primary->action, EButtonAction::cancel);
  // Without CausesUpdate the field is incomplete, and the error reaches the caller through the
  // fields list and the form.
  transport->replies["UpdatePage"] = form.arg(field.arg(""));
  EXPECT_ANY_THROW(run(api.updatePage({})));

  transport->replies["FinishWizard"] =
      "<output><Url>https://x.test</Url><Message><Text>done</Text><Modal>0</Modal></Message>"
      "<Task><Id>5</Id><Methods><TaskConfirmationMethodInfo><Type>Zorb</Type></TaskConfirmationMethodInfo></Methods></Task>"
      "<Wizard><Name>next</Name></Wizard></output>";
  const auto finish = run(api.finishWizard({})).output;
  EXPECT_EQ(finish->url, QString("https://x.test"));
  EXPECT_EQ(finish->message->text, QString("done"));
  EXPECT_EQ(finish->task->methods->front().type, EConfirmationMethod::zorb);
  EXPECT_EQ(finish->wizard->name, QString("next"));
}

// Uses spellings the writer does not produce, such as "1" for true, "0" for an amount and dates
// without a zone, so that the test below shows them normalised.
const char* kOperation =
    "<Id>9</Id><Currency>TRY</Currency><PurseDest>P2</PurseDest><Amount>12.5</Amount><Commission>0</Commission>"
    "<Unread>1</Unread><Created>2024-05-01T10:00:00</Created><Updated>2024-05-01T10:00:00.5</Updated>"
    "<InvoiceId>0</InvoiceId><RefType>1</RefType><RefId>2</RefId><ProtectionType>CodeLocked</ProtectionType>"
    "<ProtectionState>Locked</ProtectionState><ProtectionPeriod>3</ProtectionPeriod><ProtectionPin>1234</ProtectionPin>"
    "<Direction>Out</Direction>";

// Writing a record and reading it back must give an equal record, while the form meant for the
// cache drops the PIN and keeps the rest.
TEST(WalletRecords, innerFormRoundTripsAndCacheLeavesPinOut) {
  const auto op = readFrom<OperationDescEx>(QString("<OperationDescEx>%1</OperationDescEx>").arg(kOperation));
  const QString inner = writeInnerForm(op);
  // Expected normalisation: the commission 0 becomes 0.0, Unread 1 becomes true, and the half
  // second .5 becomes .500Z. Fields that are not set are not written.
  EXPECT_EQ(inner,
            "<Id>9</Id>\n<Currency>TRY</Currency>\n<PurseDest>P2</PurseDest>\n<Amount>12.5</Amount>\n"
            "<Commission>0.0</Commission>\n<Unread>true</Unread>\n<Created>2024-05-01T10:00:00.000Z</Created>\n"
            "<Updated>2024-05-01T10:00:00.500Z</Updated>\n<InvoiceId>0</InvoiceId>\n<RefType>1</RefType>\n"
            "<RefId>2</RefId>\n<ProtectionType>CodeLocked</ProtectionType>\n<ProtectionState>Locked</ProtectionState>\n"
            "<ProtectionPeriod>3</ProtectionPeriod>\n<ProtectionPin>1234</ProtectionPin>\n<Direction>Out</Direction>\n");
  EXPECT_EQ(readFrom<OperationDescEx>("<X>" + inner + "</X>"), op);
  const QString cached = operationCacheForm(op);
  EXPECT_FALSE(cached.contains("ProtectionPin"));
  // The value is searched for as well as the element name, so a PIN written under another name
  // would be noticed.
  EXPECT_FALSE(cached.contains("1234"));
  auto withoutPin = op;
  withoutPin.protectionPin.reset();
  // Equality with the copy whose PIN was reset proves that nothing else was lost.
  EXPECT_EQ(readFrom<OperationDescEx>("<X>" + cached + "</X>"), withoutPin);
}

TEST(WalletRecords, purseWrappersAndRoundTrip) {
  PurseDescExt purse{.currency = FxCurrencyType::fxe, .amount = 3, .lastTranDate = ApiDateTime::utc(0)};
  // Properties and Meta are unset here and leave no element behind.
  EXPECT_EQ(writeInnerForm(purse),
            "<Currency>fxe</Currency>\n<Amount>3.0</Amount>\n<LastTranDate>1970-01-01T00:00:00.000Z</LastTranDate>\n");
  // An empty list, unlike an unset one, writes its wrapper, so the two can be told apart when read
  // back.
  purse.properties = QList<Property>{};
  EXPECT_TRUE(writeInnerForm(purse).contains("<Properties>\n</Properties>\n"));
  purse.properties = QList<Property>{{.name = "n", .visible = true}};
  // The ampersand must be escaped on writing, or the text would not parse again.
  purse.meta = NameAndValueList{{.name = "k", .value = "v&"}};
  EXPECT_EQ(readFrom<PurseDescExt>("<X>" + writeInnerForm(purse) + "</X>"), purse);
  CurrencyDesc currency{.id = 1, .type = FxCurrencyType::try_, .commissionPercent = 0.5, .weight = 2};
  EXPECT_EQ(readFrom<CurrencyDesc>("<X>" + writeInnerForm(currency) + "</X>"), currency);
  EXPECT_ANY_THROW(readFrom<InvoiceDescEx>("<X><Id>1</Id></X>"));
}

}  // namespace
}  // namespace app::vcapp::test
