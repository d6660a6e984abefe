#pragma once
// An in-memory VcAppApi for tests of code above the service client. Only the
// operations a test scripts answer; every other call fails with
// std::logic_error and is recorded in unscriptedCalls, so a test that reaches
// an operation it did not expect fails loudly.
//
//   FakeVcAppApi api;
//   api.getHistoryFirstPageOp.answer = [] { return GetHistoryFirstPageResponse{.list = records}; };
//   api.getHistoryNextPageOp.hold();          // replies wait until release()
//   ...
//   api.getHistoryNextPageOp.release();

#include <QStringList>
#include <coroutine>
#include <utility>
#include <functional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "vc_app_api/vc_app_api.h"

namespace app::vcapp::test {

// One scripted operation: the answer (which may throw), the arguments of
// every call, and an optional hold that makes replies wait.
template <class Reply, class... Args>
class FakeOperation {
 public:
  std::function<Reply(const Args&...)> answer;
  std::vector<std::tuple<Args...>> calls;

  FakeOperation() = default;
  // Calls still held when the fake goes reply as released ones do (their
  // callers, gone by then, return), so none is left suspended for good.
  ~FakeOperation() { release(); }
  FakeOperation(const FakeOperation&) = delete;
  FakeOperation& operator=(const FakeOperation&) = delete;

  void hold() { _held = true; }
  // Later calls reply at once; those already waiting wait on until release().
  void stopHolding() { _held = false; }
  // Lets every waiting call (and later ones) reply.
  void release() {
    _held = false;
    for (auto handle : std::exchange(_waiting, {})) handle.resume();
  }
  size_t waiting() const { return _waiting.size(); }

  QCoro::Task<Reply> call(const char* operation, Args... args) {
    calls.emplace_back(args...);
    if (_held) {
      Wait wait{this};
      co_await wait;
    }
    if (!answer) throw std::logic_error(std::string("FakeVcAppApi: no answer scripted for ") + operation);
    co_return answer(args...);
  }

 private:
  struct Wait {
    FakeOperation* op;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { op->_waiting.push_back(handle); }
    void await_resume() const noexcept {}
  };
  bool _held = false;
  std::vector<std::coroutine_handle<>> _waiting;
};

// Every operation fails: the base of fakes that script a few.
class UnscriptedVcAppApi : public VcAppApi {
 public:
  VC_APP_OPERATIONS(VC_APP_OVERRIDE_METHOD)
  // Names of the operations called without a script, in call order.
  QStringList unscriptedCalls;

 protected:
  void unscripted(const char* operation);
};

class FakeVcAppApi : public UnscriptedVcAppApi {
 public:
  FakeOperation<GetHistoryFirstPageResponse> getHistoryFirstPageOp;
  FakeOperation<GetHistoryNextPageResponse, ApiDateTime> getHistoryNextPageOp;
  FakeOperation<GetContactListResponse> getContactListOp;
  FakeOperation<FindUserResponse, QString> findUserOp;
  FakeOperation<FindUserByIdResponse, qint64> findUserByIdOp;
  // The wallet.
  FakeOperation<GetPursesExtResponse> getPursesExtOp;
  FakeOperation<GetCurrencyListResponse> getCurrencyListOp;
  FakeOperation<GetPurseViewUiListResponse> getPurseViewUiListOp;
  FakeOperation<GetOperationListAfterIdResponse, qint64> getOperationListAfterIdOp;
  FakeOperation<GetOperationListBeforeIdResponse, qint64> getOperationListBeforeIdOp;
  FakeOperation<GetUnpaidInvoiceListResponse> getUnpaidInvoiceListOp;
  FakeOperation<MarkOperationAsReadResponse, qint64> markOperationAsReadOp;
  FakeOperation<RejectInvoiceResponse, qint64> rejectInvoiceOp;
  // The form wizard.
  FakeOperation<StartWizardResponse, StartInput> startWizardOp;
  FakeOperation<UpdatePageResponse, UpdateInput> updatePageOp;
  FakeOperation<SubmitPageResponse, SubmitInput> submitPageOp;
  FakeOperation<FinishWizardResponse, FinishInput> finishWizardOp;

  QCoro::Task<GetHistoryFirstPageResponse> getHistoryFirstPage() override;
  QCoro::Task<GetHistoryNextPageResponse> getHistoryNextPage(ApiDateTime dateFrom) override;
  QCoro::Task<GetContactListResponse> getContactList() override;
  // The reply's `requested` is the search text, as the SOAP client sets it.
  QCoro::Task<FindUserResponse> findUser(QString search) override;
  QCoro::Task<FindUserByIdResponse> findUserById(qint64 userId) override;
  QCoro::Task<GetPursesExtResponse> getPursesExt() override;
  QCoro::Task<GetCurrencyListResponse> getCurrencyList() override;
  QCoro::Task<GetPurseViewUiListResponse> getPurseViewUiList() override;
  QCoro::Task<GetOperationListAfterIdResponse> getOperationListAfterId(qint64 id) override;
  QCoro::Task<GetOperationListBeforeIdResponse> getOperationListBeforeId(qint64 id) override;
  QCoro::Task<GetUnpaidInvoiceListResponse> getUnpaidInvoiceList() override;
  QCoro::Task<MarkOperationAsReadResponse> markOperationAsRead(qint64 id) override;
  QCoro::Task<RejectInvoiceResponse> rejectInvoice(qint64 id) override;
  QCoro::Task<StartWizardResponse> startWizard(StartInput input) override;
  QCoro::Task<UpdatePageResponse> updatePage(UpdateInput input) override;
  QCoro::Task<SubmitPageResponse> submitPage(SubmitInput input) override;
  QCoro::Task<FinishWizardResponse> finishWizard(FinishInput input) override;
};

}  // namespace app::vcapp::test
