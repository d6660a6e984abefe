/*
 * Answers service calls from scripts held in FakeOperation members, so code above the client can
 * run without a network. Each FakeVcAppApi override hands its arguments to the matching operation,
 * which records them, waits if held and then runs the scripted answer. Operations without an
 * override, such as payInvoice and sendFunds, fall through to UnscriptedVcAppApi, where they are
 * recorded and fail.
 */
#include "fake_vc_app_api.h"

#include <QDebug>

namespace app::vcapp::test {

// Records and logs before throwing, so a test can still find the call in unscriptedCalls when the
// code under test swallows the exception.
void UnscriptedVcAppApi::unscripted(const char* operation) {
  unscriptedCalls.append(QString::fromLatin1(operation));
  qCritical("FakeVcAppApi: %s is not scripted", operation);
  throw std::logic_error(std::string("FakeVcAppApi: ") + operation + " is not scripted");
}

// The co_return is never reached, but it makes each method a coroutine. The exception is thus
// stored in the task and surfaces when awaited, as a failed request would, instead of escaping
// from the call itself.
#define FAKE_UNSCRIPTED_METHOD(Op, method, params)                  \
  QCoro::Task<Op##Response> UnscriptedVcAppApi::method params {     \
    unscripted(#Op);                                                \
    co_return Op##Response{};                                       \
  }
VC_APP_OPERATIONS(FAKE_UNSCRIPTED_METHOD)
#undef FAKE_UNSCRIPTED_METHOD

QCoro::Task<GetHistoryFirstPageResponse> FakeVcAppApi::getHistoryFirstPage() {
  // The name passed here appears only in the error raised when no answer is set; it does not
  // select the operation.
  return getHistoryFirstPageOp.call("GetHistoryFirstPage");
}

QCoro::Task<GetHistoryNextPageResponse> FakeVcAppApi::getHistoryNextPage(ApiDateTime dateFrom) {
  return getHistoryNextPageOp.call("GetHistoryNextPage", dateFrom);
}

QCoro::Task<GetContactListResponse> FakeVcAppApi::getContactList() {
  return getContactListOp.call("GetContactList");
}

QCoro::Task<FindUserResponse> FakeVcAppApi::findUser(QString search) {
  // The call is recorded at once, even under a hold, because QCoro tasks start eagerly.
  // `requested` is set last and so overrides whatever the scripted answer put there.
  QCoro::Task<FindUserResponse> call = findUserOp.call("FindUser", search);
  FindUserResponse reply = co_await std::move(call);
  reply.requested = search;
  co_return reply;
}

QCoro::Task<FindUserByIdResponse> FakeVcAppApi::findUserById(qint64 userId) {
  return findUserByIdOp.call("FindUserById", userId);
}

QCoro::Task<GetPursesExtResponse> FakeVcAppApi::getPursesExt() { return getPursesExtOp.call("GetPursesExt"); }

QCoro::Task<GetCurrencyListResponse> FakeVcAppApi::getCurrencyList() {
  return getCurrencyListOp.call("GetCurrencyList");
}

QCoro::Task<GetPurseViewUiListResponse> FakeVcAppApi::getPurseViewUiList() {
  return getPurseViewUiListOp.call("GetPurseViewUiList");
}

QCoro::Task<GetOperationListAfterIdResponse> FakeVcAppApi::getOperationListAfterId(qint64 id) {
  return getOperationListAfterIdOp.call("GetOperationListAfterId", id);
}

QCoro::Task<GetOperationListBeforeIdResponse> FakeVcAppApi::getOperationListBeforeId(qint64 id) {
  return getOperationListBeforeIdOp.call("GetOperationListBeforeId", id);
}

QCoro::Task<GetUnpaidInvoiceListResponse> FakeVcAppApi::getUnpaidInvoiceList() {
  return getUnpaidInvoiceListOp.call("GetUnpaidInvoiceList");
}

QCoro::Task<MarkOperationAsReadResponse> FakeVcAppApi::markOperationAsRead(qint64 id) {
  return markOperationAsReadOp.call("MarkOperationAsRead", id);
}

QCoro::Task<RejectInvoiceResponse> FakeVcAppApi::rejectInvoice(qint64 id) {
  return rejectInvoiceOp.call("RejectInvoice", id);
}

QCoro::Task<StartWizardResponse> FakeVcAppApi::startWizard(StartInput input) {
  // The input is moved because this is its last use here; the operation keeps its own copy in
  // `calls` for the test to inspect.
  return startWizardOp.call("StartWizard", std::move(input));
}

QCoro::Task<UpdatePageResponse> FakeVcAppApi::updatePage(UpdateInput input) {
  return updatePageOp.call("UpdatePage", std::move(input));
}

QCoro::Task<SubmitPageResponse> FakeVcAppApi::submitPage(SubmitInput input) {
  return submitPageOp.call("SubmitPage", std::move(input));
}

QCoro::Task<FinishWizardResponse> FakeVcAppApi::finishWizard(FinishInput input) {
  return finishWizardOp.call("FinishWizard", std::move(input));
}

}  // namespace app::vcapp::test
