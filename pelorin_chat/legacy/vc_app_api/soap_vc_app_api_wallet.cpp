// The wallet and the form wizard.
#include "vc_app_api/soap_vc_app_api.h"

namespace app::vcapp {

using QCoro::Task;

Task<GetPursesExtResponse> SoapVcAppApi::getPursesExt() { return call<GetPursesExtResponse>(body()); }
Task<GetPurseViewUiListResponse> SoapVcAppApi::getPurseViewUiList() {
  return call<GetPurseViewUiListResponse>(body());
}
Task<GetCurrencyListResponse> SoapVcAppApi::getCurrencyList() { return call<GetCurrencyListResponse>(body()); }
Task<GetOperationListAfterIdResponse> SoapVcAppApi::getOperationListAfterId(qint64 id) {
  // Paging runs by operation id: this method and getOperationListBeforeId send the same single
  // `id`, and only the reply type sets the direction. No page size is sent, so callers must not
  // assume a fixed count.
  return call<GetOperationListAfterIdResponse>(body().put(u"id", id));
}
Task<GetOperationListBeforeIdResponse> SoapVcAppApi::getOperationListBeforeId(qint64 id) {
  return call<GetOperationListBeforeIdResponse>(body().put(u"id", id));
}
Task<MarkOperationAsReadResponse> SoapVcAppApi::markOperationAsRead(qint64 id) {
  return call<MarkOperationAsReadResponse>(body().put(u"id", id));
}
Task<GetUnpaidInvoiceListResponse> SoapVcAppApi::getUnpaidInvoiceList() {
  return call<GetUnpaidInvoiceListResponse>(body());
}
Task<PayInvoiceResponse> SoapVcAppApi::payInvoice(qint64 id) {
  // Only the invoice id is sent; amount and purse are not restated, so the caller should have the
  // right invoice in hand before calling.
  return call<PayInvoiceResponse>(body().put(u"id", id));
}
Task<RejectInvoiceResponse> SoapVcAppApi::rejectInvoice(qint64 id) {
  return call<RejectInvoiceResponse>(body().put(u"id", id));
}
Task<SendInvoiceResponse> SoapVcAppApi::sendInvoice(QString userId, double amount, std::optional<QString> purseFor,
                                                    std::optional<QString> description) {
  // The optional purse is written as `purseFor`, while sendFunds writes `purseFrom`. The two
  // bodies are otherwise alike, so take care when copying between them.
  return call<SendInvoiceResponse>(body()
                                       .put(u"userId", userId)
                                       .put(u"amount", amount)
                                       .put(u"purseFor", purseFor)
                                       .put(u"description", description));
}
Task<SendFundsResponse> SoapVcAppApi::sendFunds(QString userId, double amount, std::optional<QString> purseFrom,
                                                std::optional<QString> description) {
  // Sign, range and precision of the amount are not checked here. call() adds no retry, and a
  // MoneyOutcomeUnknownError from the base leaves open whether the transfer took place, so callers
  // must not treat it as a plain failure.
  return call<SendFundsResponse>(body()
                                     .put(u"userId", userId)
                                     .put(u"amount", amount)
                                     .put(u"purseFrom", purseFrom)
                                     .put(u"description", description));
}
Task<TopupPurseViaKestalResponse> SoapVcAppApi::topupPurseViaKestal(QString kestalNumber, QString kestalCode) {
  // Number and code stay strings, which preserves leading zeros: "0042" is sent as "0042", not 42.
  return call<TopupPurseViaKestalResponse>(
      body().put(u"kestalNumber", kestalNumber).put(u"kestalCode", kestalCode));
}
Task<GetCryptoPurseTopupInfoListResponse> SoapVcAppApi::getCryptoPurseTopupInfoList(FxCurrencyType currency) {
  return call<GetCryptoPurseTopupInfoListResponse>(body().put(u"currency", currency));
}

Task<StartWizardResponse> SoapVcAppApi::startWizard(StartInput input) {
  // All four wizard calls wrap their whole argument in one `input` element. Nothing about a
  // running wizard is kept in this class, so each input must itself carry what ties it to the
  // earlier steps.
  return call<StartWizardResponse>(body().put(u"input", input));
}
Task<UpdatePageResponse> SoapVcAppApi::updatePage(UpdateInput input) {
  return call<UpdatePageResponse>(body().put(u"input", input));
}
Task<SubmitPageResponse> SoapVcAppApi::submitPage(SubmitInput input) {
  return call<SubmitPageResponse>(body().put(u"input", input));
}
Task<FinishWizardResponse> SoapVcAppApi::finishWizard(FinishInput input) {
  return call<FinishWizardResponse>(body().put(u"input", input));
}

}  // namespace app::vcapp
