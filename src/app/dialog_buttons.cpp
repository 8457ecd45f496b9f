// The OK and Cancel buttons every dialog of the program ends with.
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "app/app_texts.h"
#include "app/dialogs.h"

// Builds a button box owned by the dialog, whose accepted and rejected signals end the dialog with
// that result; it is appended after what the layout already holds, so callers add their other
// widgets first.
void AddOkCancel(QDialog* dialog, QBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(dialog);
  buttons->addButton(UiText(CommonTexts::kContext, CommonTexts::kOk), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(UiText(CommonTexts::kContext, CommonTexts::kCancel), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
}
