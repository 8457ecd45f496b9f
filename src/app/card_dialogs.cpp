// The dialogs of Send to Frame: the card folder picker and the progress of the sync.
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <thread>

#include "app/core/app_strings.h"
#include "app/dialogs.h"
#include "app/file_folder_dialog.h"
#include "platform/qt_path.h"

namespace {

// A progress dialog that Escape and the close box cancel like its button, and that closes only
// when the work is done.
class CardProgressDialog : public QDialog {
 public:
  CardProgressDialog(QWidget* parent, const QString& label) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Vellora"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(label, this);
    layout->addWidget(text);
    bar_ = new QProgressBar(this);
    // An empty range, 0 to 0, makes Qt draw a busy indicator until Show() gets a total.
    bar_->setRange(0, 0);
    bar_->setMinimumWidth(320);
    layout->addWidget(bar_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    layout->addWidget(buttons);
  }
  // QDialog::reject() is not called, so exec() keeps running while the work winds down; the worker
  // learns of the request only through the flag. The button is disabled because a request cannot
  // be taken back.
  void reject() override {
    cancelled = true;
    cancel_->setEnabled(false);
  }
  void Show(size_t done, size_t total) {
    if (total == 0) return;
    bar_->setRange(0, static_cast<int>(std::min<size_t>(total, 1 << 30)));
    // The counts come from two separate atomics, so a tick can pair a new done with an old total:
    // done 5 with total 3 shows 3, not a value outside the range, which the bar would ignore.
    bar_->setValue(static_cast<int>(std::min(done, total)));
  }
  void Finish() { QDialog::done(QDialog::Accepted); }

  std::atomic<bool> cancelled{false};

 private:
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace

std::optional<std::string> PickCardFolder(QWidget* parent, const std::string& start) {
  QFileDialog dialog(parent, Translated(AppStrings::kContext, AppStrings::kCardFolderTitle).c_str());
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setSizeGripEnabled(true);
  FitFileColumns(dialog);
  if (!start.empty()) dialog.setDirectory(QtPathOf(start));
  FitToScreen(dialog);
  // Cancelling and accepting without a selection both give nullopt.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return NativePathOf(dialog.selectedFiles().front());
}

void RunWithProgressDialog(QWidget* parent, const std::string& label,
                           const std::function<void(const WidgetOps::ProgressHooks&)>& work) {
  CardProgressDialog dialog(parent, QString::fromStdString(label));
  std::atomic<size_t> done{0}, total{0};
  std::atomic<bool> finished{false};
  WidgetOps::ProgressHooks hooks;
  hooks.progress = [&](size_t d, size_t t) {
    done = d;
    total = t;
  };
  hooks.cancelled = [&] { return dialog.cancelled.load(); };
  std::exception_ptr failure;
  // An exception leaving a thread function ends the program through std::terminate, so it is
  // caught here and thrown again on the caller's thread.
  std::thread worker([&] {
    try {
      work(hooks);
    } catch (...) {
      failure = std::current_exception();
    }
    finished = true;
  });
  // The dialog follows the work from the window's thread.
  QTimer poll;
  // Work that ends before exec() starts is still noticed: finished stays set, and the first tick
  // closes the dialog.
  poll.setInterval(40);
  QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
    dialog.Show(done, total);
    if (finished) dialog.Finish();
  });
  poll.start();
  FitToScreen(dialog);
  dialog.exec();
  // The worker's lambdas refer to locals of this function, so the thread must end before it
  // returns. The join also makes the write to failure visible here.
  worker.join();
  if (failure) std::rethrow_exception(failure);
}
