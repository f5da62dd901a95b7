#pragma once
// What the window's tests share: a working folder of their own holding the template they need, a
// dialog seam that answers every message box and file dialog, and a TForm1 on the VirtualBackend.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "app/wiring.h"
#include "components/dialogs.h"
#include "media/core/device_error.h"
#include "media/core/texts.h"
#include "media/sound/virtual_backend.h"
#include "media/core/wave_format.h"
#include "tests/support/answering_seam.h"

// The template as a test wants it in the working folder.
enum class TemplateKind {
  kShipped,     // the template that ships with the program (empty)
  kFiveSeconds, // 5000 ms in the template's format, so steps have room
  kMissing,
  kGarbage,     // a file that is not a wave file at all
};
std::ostream& operator<<(std::ostream& out, TemplateKind kind);

// The template's format, in which the virtual backend's input and output are given.
inline constexpr WaveFormat kTemplateWave{11025, 2, 8};

// 8-bit unsigned stereo at 11025 Hz, `frames` frames of a slow ramp.
void writeRampWave(const QString& path, uint32_t frames);

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts the template into the working folder and builds the window, which opens it.
  void StartForm(TemplateKind kind = TemplateKind::kFiveSeconds);
  void PutTemplate(TemplateKind kind);

  TForm1& form() { return *form_; }
  TMediaPlayer& player() { return *form_->MediaPlayer1; }

  AnsweringSeam seam_;
  VirtualBackend* backend_ = nullptr;  // owned by the form's media player
  std::unique_ptr<TForm1> form_;

 private:
  QTemporaryDir folder_;
  QString previousFolder_;
};

// The text of the error display for no open device (the text itself is held to its letter by the
// media player's tests).
inline const QString kNoDeviceText = QString::fromUtf8(deviceErrorText(DeviceError::kNotOpen)) + u'.';
inline const QString kTitle = QStringLiteral("Ternwick");
