#pragma once
// Ready-made sheets: information, confirmation, yes/no, single choice (with a
// search field for long lists), switches with a toggle-all row, radio list.
// The kit reads no localized catalogue: callers pass every text.

#include <QSet>
#include <QVariant>
#include <optional>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheets.h"

namespace kit {

struct ChoiceItem {
  QString title;
  QVariant value;
};

struct SingleChoiceSearch {
  QString hintText;
  QString emptyText;
  int threshold = 8;  // the search is offered for more items than this
};

// Filtering of the choice lists: trimmed, lower-cased containment.
QList<int> filterChoiceItems(const QList<ChoiceItem>& items, const QString& query);

struct InfoSheetOptions {
  QColor iconColor = QColor::fromRgba(0xFF6E8398);
  QString title;
};
Route* openInfoBottomSheet(QWidget* context, const QString& buttonLabel, Icon icon, const QString& message,
                           const InfoSheetOptions& options = {});
QCoro::Task<> showInfoBottomSheet(QWidget* context, QString buttonLabel, Icon icon, QString message,
                                  InfoSheetOptions options = {});

struct ConfirmSheetOptions {
  bool escDismisses = false;
  std::optional<QColor> iconColor;
  QString title;
};
// Kit confirmation: true for confirm (and Enter), false for cancel, nothing when dismissed.
// An empty cancel label leaves the confirm button alone.
Route* openAppConfirmBottomSheet(QWidget* context, const QString& cancelLabel, const QString& confirmLabel, Icon icon,
                                 const QString& message, const ConfirmSheetOptions& options = {});
QCoro::Task<std::optional<bool>> showAppConfirmBottomSheet(QWidget* context, QString cancelLabel, QString confirmLabel,
                                                           Icon icon, QString message, ConfirmSheetOptions options = {});

// Single-choice list. The application copy (applicationCopy) always offers the
// search above 8 items, with a clear button, and shows its empty text for an
// empty list too.
struct SingleChoiceOptions {
  std::optional<QVariant> selected;
  QString title;
  std::optional<SingleChoiceSearch> search;
  bool applicationCopy = false;
};
Route* openSingleChoiceSheet(QWidget* context, const QList<ChoiceItem>& items, const SingleChoiceOptions& options = {});
QWidget* buildSingleChoiceSheet(QWidget* context, const QList<ChoiceItem>& items, const SingleChoiceOptions& options);
template <class T>
QCoro::Task<std::optional<T>> showSingleChoiceSheet(QWidget* context, QList<ChoiceItem> items,
                                                    SingleChoiceOptions options = {}) {
  return awaitRouteAs<T>(openSingleChoiceSheet(context, items, options));
}

// Switches with a toggle-all row; the check action closes with the set (a
// QVariantList of the selected values), the close button with nothing.
Route* openMultiToggleSheet(QWidget* context, const QString& title, const QString& allLabel,
                            const QList<ChoiceItem>& items, const QVariantList& selected);
inline QCoro::Task<std::optional<QVariantList>> showMultiToggleSheet(QWidget* context, const QString& title,
                                                                     const QString& allLabel,
                                                                     const QList<ChoiceItem>& items,
                                                                     const QVariantList& selected) {
  return awaitRouteAs<QVariantList>(openMultiToggleSheet(context, title, allLabel, items, selected));
}


// The application's confirmation body.
struct AppBottomSheetConfirm {
  QString title;
  QString message;         // **bold** markup
  QWidget* content = nullptr;
  Icon icon = Icon::none;
  std::optional<QColor> iconColor;
  QString cancelText = QStringLiteral("Cancel");
  QString confirmLabel;
  std::optional<QColor> confirmColor;
  bool showCancel = true;
  bool verticalButtons = false;
  bool leadingClose = false;
};
// Bold spans of a message: every **text** (shortest match, across lines).
struct BoldMarkupSpan {
  QString text;
  bool bold = false;
};
QList<BoldMarkupSpan> boldMarkupSpans(const QString& message);
QWidget* buildAppConfirmBody(const AppBottomSheetConfirm& confirm);

}  // namespace kit
