#include "components/save_progress_box.h"

#include <QString>

#include "components/texts.h"

SaveProgressBox::~SaveProgressBox() { end(); }

void SaveProgressBox::begin(uint64_t totalBytes) {
  total_ = totalBytes;
  box_ = std::make_unique<QProgressDialog>(QString::fromUtf8(kSaveProgressLabel), QString::fromUtf8(kSaveProgressCancel),
                                           0, kSteps, window_.data());
  box_->setWindowModality(Qt::WindowModal);
  // Shown only once the save has gone on for a second and is not about to end.
  box_->setMinimumDuration(1000);
  box_->setAutoClose(false);
  box_->setAutoReset(false);
  box_->setValue(0);
}

bool SaveProgressBox::advanced(uint64_t doneBytes) {
  if (!box_) return true;
  const int step = total_ == 0 ? kSteps : static_cast<int>(doneBytes * kSteps / total_);
  if (step != box_->value()) box_->setValue(step);
  return !box_->wasCanceled();
}

void SaveProgressBox::end() { box_.reset(); }
