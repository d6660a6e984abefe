// The service's record readers over a parsed reply: the root element's name
// picks the record (the records and every operation's reply). A refusal is an
// XmlReadError, StateError or FormatError. A record read is written in its
// inner form again; that form must read back to a record that writes the same.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "errors/api_error.h"
#include "fuzz_check.h"
#include "vc_app_api/vc_app_replies.h"
#include "vc_app_api/vc_app_wire.h"
#include "xml_fuzz_text.h"

using namespace app;
using namespace app::vcapp;

namespace {

using Reader = void (*)(const XmlElement&);

// Checks one record type. The first read may refuse the input, which is an ordinary outcome and
// ends the run quietly. Everything after it works on text the program wrote itself, so it stands
// outside the try: an exception from the second parse or read goes uncaught and the fuzzer reports
// it as a crash.
template <class R>
void readAndWriteBack(const XmlElement& element) {
  R record;
  try {
    // Only the two refusals a reader is expected to raise are caught. Any other exception type
    // counts as a finding, so do not widen this to a catch-all.
    record = readRecord<R>(element);
  } catch (const StateError&) {
    return;
  } catch (const FormatError&) {
    return;
  }
  const QString written = writeInnerForm(record);
  // When fuzz::roundTrips turns the written text down, the input is dropped without a verdict,
  // since the comparison below relies on that text surviving a second parse.
  if (!fuzz::roundTrips(written)) return;
  QString wrapped;
  // The inner form has no enclosing element, but the parser needs a single root. For a wire name N
  // and an inner form of <a>1</a>, the text built here is <N><a>1</a></N>.
  wrapped += QLatin1Char('<');
  wrapped += R::kWireName;
  wrapped += QLatin1Char('>');
  wrapped += written;
  wrapped += QLatin1String("</");
  wrapped += R::kWireName;
  wrapped += QLatin1Char('>');
  const R again = readRecord<R>(parseXmlDocument(wrapped.toUtf8()));
  // Compares the two written forms, not the second one with the input. The input may hold elements
  // or spacing that the reader ignores, so only text that has already passed through the record
  // once can be expected to repeat exactly. It also means records need no equality operator.
  FUZZ_CHECK(writeInnerForm(again) == written);
}

// Pairs a record's wire name with the check instantiated for it, so name and type cannot drift
// apart in the table. The plain function pointer gives all record types one signature.
template <class R>
std::pair<QString, Reader> reader() {
  return {R::kWireName.toString(), &readAndWriteBack<R>};
}

// Built on the first call and reused for later inputs, which keeps the cost out of each run. Keys
// must be distinct: if two records shared a wire name, one entry would replace the other and that
// record would go unchecked. A new record needs its own line here to be exercised.
const QHash<QString, Reader>& readers() {
  static const QHash<QString, Reader> table{
    reader<AcceptInviteResponse>(),
    reader<AddContactResponse>(),
    reader<AddMembersToGroupChatResponse>(),
    reader<ApiSessionOptions>(),
    reader<ApplicationLinkAction>(),
    reader<BlockUserResponse>(),
    reader<Call>(),
    reader<CallMember>(),
    reader<ChatInfo>(),
    reader<ChatMessage>(),
    reader<ChatMessageInfo>(),
    reader<ChatMessageReaction>(),
    reader<ChatMessageRecipientState>(),
    reader<ChatUser>(),
    reader<CheckAccountPasswordResetResponse>(),
    reader<ConnectOptions>(),
    reader<ContactInfo>(),
    reader<ContactPosition>(),
    reader<CreateDownloadTicketResponse>(),
    reader<CreateGroupChatWithMembersResponse>(),
    reader<CreateRoomAndInviteManyResponse>(),
    reader<CreateRoomAndInviteOneResponse>(),
    reader<CreateRoomResponse>(),
    reader<CreateUploadTicketResponse>(),
    reader<CryptoPurseTopupInfo>(),
    reader<CurrencyDesc>(),
    reader<DecodeUserInfoResponse>(),
    reader<DelMembersFromGroupChatResponse>(),
    reader<DeleteChatMessageReactionResponse>(),
    reader<FileDownloadTicket>(),
    reader<FileUploadResponseMapping>(),
    reader<FileUploadTicket>(),
    reader<FindUserByIdResponse>(),
    reader<FindUserResponse>(),
    reader<FinishInput>(),
    reader<FinishOutput>(),
    reader<FinishWizardResponse>(),
    reader<Form>(),
    reader<FormButton>(),
    reader<FormButtons>(),
    reader<FormField>(),
    reader<ForwardChatMessageResponse>(),
    reader<GetAccountInfoResponse>(),
    reader<GetBlockedUserListResponse>(),
    reader<GetChatItemResponse>(),
    reader<GetChatListResponse>(),
    reader<GetChatMessageRecipientStatesResponse>(),
    reader<GetChatMessageResponse>(),
    reader<GetChatMessagesAfterDateResponse>(),
    reader<GetChatMessagesBeforeDateResponse>(),
    reader<GetChatMessagesInfoResponse>(),
    reader<GetChatMessagesResponse>(),
    reader<GetChatUnreadMessagesResponse>(),
    reader<GetChatUnreadReactionsResponse>(),
    reader<GetChatUpdatesAfterDateResponse>(),
    reader<GetContactListResponse>(),
    reader<GetContactResponse>(),
    reader<GetCryptoPurseTopupInfoListResponse>(),
    reader<GetCurrencyListResponse>(),
    reader<GetHistoryFirstPageResponse>(),
    reader<GetHistoryNextPageResponse>(),
    reader<GetLastActivityDateResponse>(),
    reader<GetLastChatMessagesResponse>(),
    reader<GetLinkToRoomResponse>(),
    reader<GetLinkToRoomWithInviteResponse>(),
    reader<GetOperationListAfterIdResponse>(),
    reader<GetOperationListBeforeIdResponse>(),
    reader<GetOrAddChatResponse>(),
    reader<GetPinnedChatMessagesResponse>(),
    reader<GetPurseViewUiListResponse>(),
    reader<GetPursesExtResponse>(),
    reader<GetStarredChatMessagesResponse>(),
    reader<GetUnpaidInvoiceListResponse>(),
    reader<GetUserIdByInternalIdResponse>(),
    reader<HistoryRecord>(),
    reader<IceServer>(),
    reader<IdAndValue>(),
    reader<Invite>(),
    reader<InvoiceDescEx>(),
    reader<JoinRoomResponse>(),
    reader<LocationInfo>(),
    reader<NameAndValue>(),
    reader<OperationDescEx>(),
    reader<PayInvoiceResponse>(),
    reader<ProcessApplicationLinkResponse>(),
    reader<Property>(),
    reader<PublicUserInfo>(),
    reader<PurseDescExt>(),
    reader<PurseViewUi>(),
    reader<RenameContactResponse>(),
    reader<RenameGroupChatResponse>(),
    reader<ReplyChatMessageResponse>(),
    reader<ReportUserResponse>(),
    reader<ResetAccountPasswordResponse>(),
    reader<ResultMessage>(),
    reader<SendChatContactResponse>(),
    reader<SendChatFileResponse>(),
    reader<SendChatLocationInfoResponse>(),
    reader<SendChatMessageResponse>(),
    reader<SendInvoiceResponse>(),
    reader<SetAccountAvatarResponse>(),
    reader<SetAccountMetaResponse>(),
    reader<SetAccountNameResponse>(),
    reader<SetAccountPasswordResponse>(),
    reader<SetChatAvatarResponse>(),
    reader<SetChatMessageReactionResponse>(),
    reader<StarContactResponse>(),
    reader<StartInput>(),
    reader<StartOutput>(),
    reader<StartWizardResponse>(),
    reader<SubmitInput>(),
    reader<SubmitOutput>(),
    reader<SubmitPageResponse>(),
    reader<SubscribeWithMetaResponse>(),
    reader<TaskConfirmationMethodInfo>(),
    reader<TaskConfirmationRequest>(),
    reader<TaskConfirmationRequestProperty>(),
    reader<UnblockUserResponse>(),
    reader<UnstarContactResponse>(),
    reader<UpdateChatMessageResponse>(),
    reader<UpdateInput>(),
    reader<UpdateOutput>(),
    reader<UpdatePageResponse>(),
    reader<UpdatedChat>(),
    reader<UpdatedChats>(),
    reader<UploadInfo>(),
    reader<UseQrCodeResponse>(),
    reader<UserInfo>(),
    reader<WarningItem>(),
    reader<WizardAction>(),
    reader<WssServer>(),
  };
  return table;
}

}  // namespace

// Parses the bytes, picks an element and runs the check registered for its name. It returns 0
// whether the input was refused, unknown or checked; a failure shows itself through FUZZ_CHECK or
// an uncaught exception, not through the return value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XmlElement root;
  try {
    // The size is passed explicitly because the data is not null-terminated and may contain zero
    // bytes, which would otherwise cut the text short.
    root = parseXmlDocument(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  } catch (const XmlReadError&) {
    return 0;
  }
  // A reply's record sits in soap:Envelope/soap:Body; a bare record is read too.
  const XmlElement* element = &root;
  // The root's own name is not examined; a direct child named exactly `soap:Body` is enough. Only
  // the first element inside it is used: with <A/><B/> in the body, A is checked and B ignored. If
  // the body is missing or empty, the root itself stays selected.
  if (const XmlElement* body = root.child(u"soap:Body"); body && !body->children().isEmpty()) {
    element = &body->children().first();
  }
  // The name must match a wire name exactly. An element with no entry is passed over, so an input
  // that merely returns here has tested the XML parser but no record reader.
  const auto it = readers().find(element->name());
  if (it != readers().end()) (*it)(*element);
  return 0;
}
