/*
 * Declares the result codes as one macro list that is expanded once into enum members and once, in
 * the implementation, into their names. A received number goes through fxkFromErrorCode to become
 * a member, and fxkToString leads from a member through its code to a text in the wanted language.
 * The numbers are not written beside the names: they follow from the position in the list, with
 * one exception at the end. The order of the list is therefore part of the contract with the
 * server, and the two counts below must be kept in step with the list and with the text tables.
 */
#pragma once
// Names of the server's result codes, their local texts (English and Russian)
// and the lookup from a code to its member.

#include <QString>
#include <optional>

#include "localization/language.h"

// Names of the members in declaration order (position 0 to 202).
#define PELORIN_FXK_API_ERROR_CODES(X) \
  X(succeeded) \
  X(unknownError) \
  X(sessionNotFound) \
  X(sessionExpired) \
  X(sessionNotInitialized) \
  X(sessionAlreadyInitialized) \
  X(sessionLoginFailedWrongLoginOrPassword) \
  X(sessionLoginFailedAppNotAllowed) \
  X(appIdDoesNotExist) \
  X(appNotTurnedOnForThisAccount) \
  X(invalidAccountEmailOrPassword) \
  X(invalidAccountEmailOrPasswordOrAuthHash) \
  X(appIdDisabled) \
  X(accountMobileNumberUndefined) \
  X(freeSmsLimitReached) \
  X(smsCodeMissing) \
  X(sharedSecretByCodeInvalidOutputFormat) \
  X(requestActivationCodeMustBeCalledFirst) \
  X(wrongActivationCodeTryAgain) \
  X(wrongActivationCodeTrialLimitReached) \
  X(objectWithGivenIdNotFound) \
  X(receiverNotFound) \
  X(notYetImplemented) \
  X(stringValueCannotBeConvertedToGuid) \
  X(exchangeRateNotFound) \
  X(exchangeDirectionDisabled) \
  X(noSuchVendorException) \
  X(noCaptchaWasProvided) \
  X(invalidCaptchaWasProvided) \
  X(invalidAccountLoginOrSessionOrAuthHash) \
  X(emptyOrNullByteArrayPassed) \
  X(appDisabledForThisAccount) \
  X(noRsaKeysFoundForThisAccount) \
  X(invalidAccountLoginOrSessionOrRsaSignature) \
  X(incompatibleRsaPublicKeyFormat) \
  X(unknownTargetServicePassed) \
  X(invalidMobilePhoneNumberFormat) \
  X(invalidOrUnregisteredMobilePhoneNumberPassed) \
  X(mobilePhoneNumberIsProhibitedForSignUp) \
  X(requestSignUpCodeMustBeCalledFirst) \
  X(signUpCodeRequestFailed) \
  X(signUpCodeIsEmpty) \
  X(signUpCodeIsInvalid) \
  X(signUpCodeTrialLimitReached) \
  X(signUpFailed) \
  X(unknownCurrencyTypePassed) \
  X(createPurseAllowedForNativeAccountsOnly) \
  X(purseWithThisCurrencyTypeAlreadyExists) \
  X(getAppDisableCodeFailed) \
  X(useAppDisableCodeFailed) \
  X(passedArgCannotBeEmpty) \
  X(impossibleToSendSmsToThisPhoneNumber) \
  X(noFxidFoundForThisMobilePhoneNumber) \
  X(severalFxidFoundForThisMobilePhoneNumber) \
  X(tryToAttachExistingAccount) \
  X(fxidIsProhibitedForSignUp) \
  X(protectedOperationCodeIsInvalid) \
  X(protectedOperationReturnedBack) \
  X(userStatusCantBeEmpty) \
  X(fxidDoesNotExist) \
  X(smsOnClickTicketIsWrongOrExpired) \
  X(badArgumentValuePassed) \
  X(invalidAuthHashOrTicket) \
  X(invalidPushAppId) \
  X(unknownPushUserId) \
  X(stockArtSrcFileNotFound) \
  X(invalidSignature) \
  X(appIsNotServerBased) \
  X(signUpFailedBecauseVerifiedMobilePhoneNumberMissing) \
  X(signUpFailedBecauseFxidAlreadyInUse) \
  X(thisLoginIsNotAllowed) \
  X(requestPhoneVerificationCodeMustBeCalledFirst) \
  X(checkPhoneVerificationCodeMustBeCalledFirst) \
  X(passwordDoesntMatchFxid) \
  X(passedFxidCantBeUsedInThisMethod) \
  X(passedValueDoesntMatchToFxidFormat) \
  X(passedValueDoesntMatchToPurseFormat) \
  X(tooManyTimesWrongPasswordTryAfter10Min) \
  X(newSessionRequiredToCallThisMethodAgain) \
  X(requestFxidVerificationCodeMustBeCalledFirst) \
  X(checkFxidVerificationCodeMustBeCalledNow) \
  X(checkPhoneVerificationCodeMustBeCalledNow) \
  X(requestZorbChallengeMustBeCalledFirst) \
  X(checkZorbResponseMustBeCalledNow) \
  X(wrongZorbResponseProvidedCallRequestZorbNow) \
  X(wrongZorbResponseTrialLimitReached) \
  X(receiverDoesntPermitMessagesFromUnauthorizedSender) \
  X(receiverDoesntPermitInvoicesFromUnauthorizedSender) \
  X(receiverDoesntPermitPaymentsFromUnauthorizedSender) \
  X(passedStringExceedsMaxLen) \
  X(zorbWrongAnswerPassed) \
  X(zorbWrongChallengePassed) \
  X(zorbUnableToConnectToApi) \
  X(zorbUserBlockedOn15Min) \
  X(zorbUserBlocked) \
  X(zorbUserUnregistered) \
  X(zorbUserUnactivated) \
  X(unableToPerformActionWithCurrentPassportType) \
  X(socialAccountAlreadyLinkedWithOtherFxid) \
  X(unableToAttachPassedPurseNumber) \
  X(impossibleToSendSmsToPagerNumber) \
  X(mobilePhoneNumberIsRequiredForThisAction) \
  X(registrationIsNotAllowedForThisCountry) \
  X(thisAppVersionIsObsolete) \
  X(toPerformActionYouHaveToProvideExtraDocuments) \
  X(notEnoughMoneyToPerformTransaction) \
  X(unknownServiceApiCaller) \
  X(badServiceApiSignature) \
  X(passedFxidNotFound) \
  X(fxLoginTicketIsEmpty) \
  X(creditCardAlreadyAttachedToFxid) \
  X(creditCardBadExpirationDatePassed) \
  X(unableToPerformThisActionWithPassportTypeLowerThanFormal) \
  X(unableToPerformThisActionWithoutVerifiedDocument) \
  X(unableToCreatePurseWithCurrentPassportType) \
  X(fxidIsNotControlledByStovikStandard) \
  X(fxidIsDisabledInStovikStandard) \
  X(passedAuthHashIsWrongOrExpired) \
  X(marnitDebtFinderResponseBadRequestArgs) \
  X(marnitSearchStatusNoDebtWasFound) \
  X(marnitSearchStatusRejected) \
  X(marnitSearchStatusTryAgainLater) \
  X(marnitSearchStatusUnknown) \
  X(callMethodAgain) \
  X(badServiceApiHostAddress) \
  X(toPerformActionYouHaveToProvideRequiredPersonalInformation) \
  X(passedSocialAccountIsNotLinkedToGivenFxid) \
  X(purseWithThisCurrencyTypeNotFound) \
  X(unableToPayInvoiceBecauseThereIsNoSuitablePurse) \
  X(unableToPayInvoiceBecauseThereIsNotEnoughFundsOnSuitablePurse) \
  X(unableToPayInvoiceBecauseThereIsNotEnoughFundsOnSuitablePurseButExchangeAvailable) \
  X(invoiceNotFound) \
  X(taskConfirmationNotFound) \
  X(badTaskConfirmationResponseTryAgain) \
  X(badTaskConfirmationResponseYouHaveToGetNewChallenge) \
  X(protectionPeriodMissed) \
  X(protectionCodeMissed) \
  X(contactAlreadyAuthorized) \
  X(fxLoginTicketAuthorizationFailed) \
  X(badConfirmationCodePassedAndYouCanTryAgain) \
  X(badConfirmationCodePassedAndYouCanNotTryAgain) \
  X(youHaveToGetUpdatedZorbData) \
  X(youBlockedZorbData) \
  X(zorbUnspecifiedErrorContactSupport) \
  X(zorbDataCanBeObtainedWithActivationCode) \
  X(unableToCreatePurseWithPassportTypeLowerThanInitial) \
  X(posPaymentProviderNotFound) \
  X(posPaymentProviderDoesNotSupportMethodException) \
  X(posPaymentRequestNotFound) \
  X(posPaymentTokenNotReady) \
  X(walletAppIsDisabledRedirectToOldSiteRequired) \
  X(qntxFxidIsNotRegistered) \
  X(qntxFxidAlreadyRegistered) \
  X(qntxOfferNotePriceIsLessThanAllowed) \
  X(qntxOfferNotePriceIsGreaterThanAllowed) \
  X(qntxOfferNoteCountIsGreaterThanYouHave) \
  X(qntxOfferPriceIsGreaterThanAvailableBalance) \
  X(qntxAddFundsAmountIsLessThanAllowed) \
  X(qntxAddFundsAmountIsGreaterThanAllowed) \
  X(qntxWithdrawFundsAmountIsLessThanAllowed) \
  X(qntxWithdrawFundsAmountIsGreaterThanAllowed) \
  X(qntxUnableToRegisterWithVouchmentLowerThanFormal) \
  X(qntxUnableToRegisterWithoutUploadedDocument) \
  X(topUpApiCannotBeUsedForTemplateChooseOtherTopupMethod) \
  X(passedValueDoesntMatchToPhoneNumberFormat) \
  X(fxidNotFoundForThisPhoneNumber) \
  X(tooManyFxidFoundForThisPhoneNumber) \
  X(pushSmsServiceDisabled) \
  X(pushSmsCannotBeSendBecausePushDisabledOnDevice) \
  X(thisAppDoesNotSupportPushSms) \
  X(paymentTokenBadSignature) \
  X(paymentTokenConsumerIdIsEmpty) \
  X(paymentTokenConsumerNotFound) \
  X(paymentTokenConsumerDisabled) \
  X(paymentTokenConsumerDoesNotSupportPassedCurrency) \
  X(paymentTokenConsumerAmountTooBig) \
  X(paymentTokenConsumerSendInvoiceTrustRequired) \
  X(paymentTokenTokenIsEmpty) \
  X(paymentTokenTokenNotFound) \
  X(paymentTokenTokenExpired) \
  X(paymentTokenAmountIsLessThanMinimal) \
  X(paymentTokenShopPurseIsEmpty) \
  X(paymentTokenOrderIdIsNotUnique) \
  X(paymentTokenPayerAndTargetPursesMustBeDifferent) \
  X(paymentTokenPayerAndTargetPursesMustHaveSameTypes) \
  X(paymentTokenTaskNotFound) \
  X(paymentTokenTaskStateChangeFailed) \
  X(paymentTokenTaskAlreadyProcessed) \
  X(unableToCreateFxidForThisMobilePhone) \
  X(wrongConfirmationCodeTryAgain) \
  X(wrongConfirmationCodeTrialLimitReached) \
  X(mobilePhoneNumberMustBeVerifiedForThisAction) \
  X(fxidLoginForbidden) \
  X(fxidHasNotAnyConfirmationMethod) \
  X(sourceAndTargetPursesMustBeOfTheSameType) \
  X(sourceAndTargetPursesMustBeDifferent) \
  X(invoiceSenderAndRecipientFxidsMustBeDifferent) \
  X(purseTrustLimitExceeded) \
  X(insufficientPurseBalance) \
  X(purseNumberNotFound) \
  X(toPerformActionYouHaveToProvidePhotoId) \
  X(toPerformActionYouHaveToProvideVideoId) \
  X(unregisteredDeviceError)

namespace app {

// Position 0 to 201 equals the result code; the last member has the code 219.
enum class FxkApiErrorCode {
// Each list entry becomes an enumerator with no explicit value, so the compiler numbers them from
// 0: succeeded is 0, unknownError is 1, sessionNotFound is 2. Inserting, removing or moving an
// entry shifts the code of each member after it, and nothing at build time notices a mere
// reordering. A new member for code 202 belongs directly before unregisteredDeviceError, which
// must stay last because fxkCode picks it out by its position and not by its name. Put after it,
// the new member would take over code 219 and unregisteredDeviceError would drop to 202. The
// helper macro is undefined right afterwards, so it does not leak into files that include this
// header.
#define PELORIN_FXK_MEMBER(name) name,
  PELORIN_FXK_API_ERROR_CODES(PELORIN_FXK_MEMBER)
#undef PELORIN_FXK_MEMBER
};

// Must equal the number of entries in the list; a static_assert in the implementation compares it
// with the name array. It also sets the limits of both conversions. The last position is 203 - 1 =
// 202, which fxkCode turns into 219, while positions 0 to 201 pass through unchanged. In the other
// direction fxkFromErrorCode accepts codes below 202 as positions and handles 219 separately, so a
// cast never yields a value without an enumerator. When one member is added before the last,
// raising this to 204 makes both directions accept code 202 with no other change to them.
inline constexpr int kFxkApiErrorCodeCount = 203;

// The server result code that the member names.
int fxkCode(FxkApiErrorCode member);
// The member's name as declared ("sessionExpired").
QString fxkName(FxkApiErrorCode member);
// The first member whose code equals the given one, or none.
std::optional<FxkApiErrorCode> fxkFromErrorCode(int code);

// The local text table for a language: Russian for russian, English otherwise.
// Entries exist for codes 1 to 250.
std::optional<QString> fxkDictionaryText(Language language, int code);
// The member's text form: its entry in the table of the language, else
// "Florinex error no. <code>!" (only for succeeded).
QString fxkToString(FxkApiErrorCode member, Language language);
// The same in the current UI language of the registered LocalizationProvider
// (English when none is registered).
QString fxkToString(FxkApiErrorCode member);

namespace fxk_texts {
// The highest code that has a text, not the number of members: codes such as 202 or 250 have a
// text but no enumerator. Both source arrays are declared with kTextCount + 1 = 251 slots, so that
// code 250 is a valid index and slot 0 goes unread. fxkDictionaryText checks against this same
// constant before it indexes, which keeps 0, negative codes and 251 out of the table. Raising it
// means adding texts to both languages, since slots left without an initializer are null pointers
// and would come out as empty texts. Lowering it below 219 would send unregisteredDeviceError to
// the numbered fallback text.
inline constexpr int kTextCount = 250;
}

}  // namespace app
