#pragma once
// The box a long save shows: how far it got, and a button that cancels it, leaving the file under
// that name as it was. A save shorter than a second, the usual one, shows nothing. Window thread
// only.
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "media/files/wave_file.h"

class SaveProgressBox : public SaveProgress {
 public:
  explicit SaveProgressBox(QWidget* window) : window_(window) {}
  ~SaveProgressBox() override;
  SaveProgressBox(const SaveProgressBox&) = delete;
  SaveProgressBox& operator=(const SaveProgressBox&) = delete;

  void begin(uint64_t totalBytes) override;
  // Lets the box's events run (its button, its painting): a modal box blocks every other input.
  bool advanced(uint64_t doneBytes) override;
  void end() override;

 private:
  static constexpr int kSteps = 1000;
  QPointer<QWidget> window_;
  std::unique_ptr<QProgressDialog> box_;
  uint64_t total_ = 0;
};
