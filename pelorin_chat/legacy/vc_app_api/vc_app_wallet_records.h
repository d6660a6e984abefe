#pragma once
// Wire records of the wallet: purses, currencies, operations, invoices and
// crypto top-up addresses. Purses, currencies, operations and invoices also
// write themselves back in their inner form for the wallet cache.

#include "vc_app_api/vc_app_chat_records.h"

namespace app::vcapp {

enum class FxCurrencyType {
  unknown, fxe, fxz, fxr, fxc, fxd, fxx, fxg, fxu, fxy, fxb, fxv, fxk,
  fxl, mdl, try_, fxh, trs, tnd, fxp, fxf, fxt, fxs, fxm, fxq
};
template <>
struct ChoiceTexts<FxCurrencyType> {
  static constexpr std::array<QStringView, 25> texts = {
      u"Unknown", u"fxe", u"fxz", u"fxr", u"fxc", u"fxd", u"fxx", u"fxg", u"fxu", u"fxy", u"fxb", u"fxv", u"fxk",
      u"fxl",     u"mdl", u"TRY", u"fxh", u"trs", u"tnd", u"fxp", u"fxf", u"fxt", u"fxs", u"fxm", u"fxq"};
};

enum class InvoiceStatus { unknown, open, paidWithProtection, paid, rejected };
template <>
struct ChoiceTexts<InvoiceStatus> {
  static constexpr std::array<QStringView, 5> texts = {u"Unknown", u"Open", u"PaidWithProtection", u"Paid",
                                                       u"Rejected"};
};
enum class InvoiceProtectionType { none, any, codeLocked, timeLocked };
template <>
struct ChoiceTexts<InvoiceProtectionType> {
  static constexpr std::array<QStringView, 4> texts = {u"None", u"Any", u"CodeLocked", u"TimeLocked"};
};
enum class InvoiceDirection { undefined, in, out };
template <>
struct ChoiceTexts<InvoiceDirection> {
  static constexpr std::array<QStringView, 3> texts = {u"Undefined", u"In", u"Out"};
};
enum class OperationDirection { undefined, in, out };
template <>
struct ChoiceTexts<OperationDirection> {
  static constexpr std::array<QStringView, 3> texts = {u"Undefined", u"In", u"Out"};
};
enum class ProtectionTypes { none, codeLocked, timeLocked };
template <>
struct ChoiceTexts<ProtectionTypes> {
  static constexpr std::array<QStringView, 3> texts = {u"None", u"CodeLocked", u"TimeLocked"};
};
enum class ProtectionStates { none, locked, unlocked, returned };
template <>
struct ChoiceTexts<ProtectionStates> {
  static constexpr std::array<QStringView, 4> texts = {u"None", u"Locked", u"Unlocked", u"Returned"};
};

struct Property {
  static constexpr QStringView kWireName = u"Property";
  std::optional<QString> id, name, value, tag, infoUrl, iconUrl;
  bool visible = false, section = false;
  bool operator==(const Property&) const = default;
};
constexpr auto recordFields(std::type_identity<Property>) {
  using R = Property;
  return std::tuple{field(u"Id", &R::id),           field(u"Name", &R::name),       field(u"Value", &R::value),
                    field(u"Tag", &R::tag),         field(u"InfoUrl", &R::infoUrl), field(u"IconUrl", &R::iconUrl),
                    field(u"Visible", &R::visible), field(u"Section", &R::section)};
}

struct PurseDescExt {
  static constexpr QStringView kWireName = u"PurseDescExt";
  FxCurrencyType currency = FxCurrencyType::unknown;
  std::optional<QString> number;
  double amount = 0;
  std::optional<QString> desc;
  ApiDateTime lastTranDate;
  std::optional<NameAndValueList> meta;
  std::optional<QList<Property>> properties;
  std::optional<QString> logoIconUrl, bgColor, currencyName;
  bool operator==(const PurseDescExt&) const = default;
};
constexpr auto recordFields(std::type_identity<PurseDescExt>) {
  using R = PurseDescExt;
  return std::tuple{field(u"Currency", &R::currency),
                    field(u"Number", &R::number),
                    field(u"Amount", &R::amount),
                    field(u"Desc", &R::desc),
                    field(u"LastTranDate", &R::lastTranDate),
                    field(u"Meta", &R::meta),
                    field(u"Properties", &R::properties),
                    field(u"LogoIconUrl", &R::logoIconUrl),
                    field(u"BgColor", &R::bgColor),
                    field(u"CurrencyName", &R::currencyName)};
}

struct PurseViewUi {
  static constexpr QStringView kWireName = u"PurseViewUi";
  FxCurrencyType currency = FxCurrencyType::unknown;
  std::optional<NameAndValueList> meta;
};
constexpr auto recordFields(std::type_identity<PurseViewUi>) {
  return std::tuple{field(u"Currency", &PurseViewUi::currency), field(u"Meta", &PurseViewUi::meta)};
}

struct CurrencyDesc {
  static constexpr QStringView kWireName = u"CurrencyDesc";
  qint64 id = 0;
  FxCurrencyType type = FxCurrencyType::unknown;
  std::optional<QString> name, alias;
  double commissionPercent = 0, minCommission = 0, maxCommission = 0;
  qint64 weight = 0;
  double minAmountToSend = 0;
  bool operator==(const CurrencyDesc&) const = default;
};
constexpr auto recordFields(std::type_identity<CurrencyDesc>) {
  using R = CurrencyDesc;
  return std::tuple{field(u"Id", &R::id),
                    field(u"Type", &R::type),
                    field(u"Name", &R::name),
                    field(u"Alias", &R::alias),
                    field(u"CommissionPercent", &R::commissionPercent),
                    field(u"MinCommission", &R::minCommission),
                    field(u"MaxCommission", &R::maxCommission),
                    field(u"Weight", &R::weight),
                    field(u"MinAmountToSend", &R::minAmountToSend)};
}

struct OperationDescEx {
  static constexpr QStringView kWireName = u"OperationDescEx";
  qint64 id = 0;
  FxCurrencyType currency = FxCurrencyType::unknown;
  std::optional<QString> purseSrc, purseDest, fxidDest;
  double amount = 0, commission = 0;
  std::optional<QString> desc;
  bool unread = false;
  ApiDateTime created, updated;
  qint64 invoiceId = 0, refType = 0, refId = 0;
  std::optional<QString> refTag;
  ProtectionTypes protectionType = ProtectionTypes::none;
  ProtectionStates protectionState = ProtectionStates::none;
  qint64 protectionPeriod = 0;
  // The code that unlocks a protected transfer: a secret, never cached.
  std::optional<QString> protectionPin;
  OperationDirection direction = OperationDirection::undefined;
  std::optional<QString> protectionStateDesc;
  bool operator==(const OperationDescEx&) const = default;
};
// The operation's elements in order; withPin false leaves ProtectionPin out
// (the cached form).
template <bool withPin>
constexpr auto operationFields() {
  using R = OperationDescEx;
  auto head = std::tuple{field(u"Id", &R::id),
                         field(u"Currency", &R::currency),
                         field(u"PurseSrc", &R::purseSrc),
                         field(u"PurseDest", &R::purseDest),
                         field(u"FxidDest", &R::fxidDest),
                         field(u"Amount", &R::amount),
                         field(u"Commission", &R::commission),
                         field(u"Desc", &R::desc),
                         field(u"Unread", &R::unread),
                         field(u"Created", &R::created),
                         field(u"Updated", &R::updated),
                         field(u"InvoiceId", &R::invoiceId),
                         field(u"RefType", &R::refType),
                         field(u"RefId", &R::refId),
                         field(u"RefTag", &R::refTag),
                         field(u"ProtectionType", &R::protectionType),
                         field(u"ProtectionState", &R::protectionState),
                         field(u"ProtectionPeriod", &R::protectionPeriod)};
  auto tail = std::tuple{field(u"Direction", &R::direction), field(u"ProtectionStateDesc", &R::protectionStateDesc)};
  if constexpr (withPin) {
    return std::tuple_cat(head, std::tuple{field(u"ProtectionPin", &R::protectionPin)}, tail);
  } else {
    return std::tuple_cat(head, tail);
  }
}
constexpr auto recordFields(std::type_identity<OperationDescEx>) { return operationFields<true>(); }

// The cached form of an operation: its inner form without ProtectionPin, so
// that the protection code never reaches the disk.
QString operationCacheForm(const OperationDescEx& operation);

struct InvoiceDescEx {
  static constexpr QStringView kWireName = u"InvoiceDescEx";
  qint64 id = 0;
  double amount = 0;
  std::optional<QString> desc, destFXID, storePurse;
  ApiDateTime created, updated, expired;
  InvoiceStatus status = InvoiceStatus::unknown;
  FxCurrencyType currency = FxCurrencyType::unknown;
  qint64 orderId = 0, protectionPeriod = 0;
  InvoiceProtectionType protectionType = InvoiceProtectionType::none;
  std::optional<QString> address;
  qint64 fxTranId = 0;
  InvoiceDirection direction = InvoiceDirection::undefined;
  bool operator==(const InvoiceDescEx&) const = default;
};
constexpr auto recordFields(std::type_identity<InvoiceDescEx>) {
  using R = InvoiceDescEx;
  return std::tuple{field(u"Id", &R::id),
                    field(u"Amount", &R::amount),
                    field(u"Desc", &R::desc),
                    field(u"DestFXID", &R::destFXID),
                    field(u"StorePurse", &R::storePurse),
                    field(u"Created", &R::created),
                    field(u"Updated", &R::updated),
                    field(u"Expired", &R::expired),
                    field(u"Status", &R::status),
                    field(u"Currency", &R::currency),
                    field(u"OrderId", &R::orderId),
                    field(u"ProtectionPeriod", &R::protectionPeriod),
                    field(u"ProtectionType", &R::protectionType),
                    field(u"Address", &R::address),
                    field(u"FxTranId", &R::fxTranId),
                    field(u"Direction", &R::direction)};
}

struct WarningItem {
  static constexpr QStringView kWireName = u"WarningItem";
  std::optional<QString> title, text, url, iconUrl;
};
constexpr auto recordFields(std::type_identity<WarningItem>) {
  using R = WarningItem;
  return std::tuple{field(u"Title", &R::title), field(u"Text", &R::text), field(u"Url", &R::url),
                    field(u"IconUrl", &R::iconUrl)};
}

struct CryptoPurseTopupInfo {
  static constexpr QStringView kWireName = u"CryptoPurseTopupInfo";
  std::optional<QString> address;
  double minAmount = 0, maxAmount = 0;
  std::optional<WarningItem> warning, addressWarning;
  std::optional<QString> name;
};
constexpr auto recordFields(std::type_identity<CryptoPurseTopupInfo>) {
  using R = CryptoPurseTopupInfo;
  return std::tuple{field(u"Address", &R::address),     field(u"MinAmount", &R::minAmount),
                    field(u"MaxAmount", &R::maxAmount), field(u"Warning", &R::warning),
                    field(u"AddressWarning", &R::addressWarning), field(u"Name", &R::name)};
}

}  // namespace app::vcapp
